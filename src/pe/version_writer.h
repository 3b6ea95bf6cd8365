#pragma once
// Setting the version of a program's version information (VS_VERSIONINFO): the
// fixed file and product versions, and the "FileVersion" and "ProductVersion"
// strings of every string table; or other strings of every string table. The resource is taken apart into its blocks
// (length, value length, type, key, value, children; each on a 4-byte boundary),
// every length checked against its parent's, and written anew.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pe {

using VersionNumbers = std::array<std::uint16_t, 4>;  // most significant first

// "X.Y.Z.W", each 0 to 65535; false when `text` is not that.
bool ParseVersionNumbers(const std::string& text, VersionNumbers& version);

// The resource with the version set; EPeError when it is damaged or has no fixed
// file information.
std::vector<std::uint8_t> SetVersion(std::span<const std::uint8_t> resource, const VersionNumbers& version);

struct VersionString {
    std::u16string key;    // "CompanyName", ...
    std::u16string value;
};

// The resource with each of `strings` set in every string table (added to one
// that lacks it); EPeError when it is damaged.
std::vector<std::uint8_t> SetVersionStrings(std::span<const std::uint8_t> resource,
                                            const std::vector<VersionString>& strings);

}  // namespace pe
