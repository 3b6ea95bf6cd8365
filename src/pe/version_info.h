#pragma once
// The version information of a program (its RT_VERSION resource, VS_VERSIONINFO):
// the fixed file information and, from the first string table of its
// StringFileInfo, the product's name and version. Every block length is checked
// against its parent's, so a damaged resource raises EPeError instead of being
// read past its end.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "pe/pe_image.h"

namespace pe {

inline constexpr const char* VersionResourceType = "#16";

struct VersionInfo {
    std::string productName;     // UTF-8; empty when the string table has none
    std::string productVersion;  // likewise
    bool hasFixedInfo = false;
    std::array<std::uint16_t, 4> fileVersion{};     // from the fixed file information, most significant first
    std::array<std::uint16_t, 4> productNumbers{};  // likewise, the product's version
};

VersionInfo ParseVersionInfo(std::span<const std::uint8_t> resource);

// The version information of the image's first RT_VERSION resource, or nothing
// (false) when it carries none.
bool ReadVersionInfo(const PeImage& image, VersionInfo& info);

}  // namespace pe
