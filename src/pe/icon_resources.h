#pragma once
// The resources of an icon from an .ico file: one RT_ICON resource per image and
// the RT_GROUP_ICON resource that lists them (the .ico directory with each
// image's file offset replaced by its resource number), as the shell reads the
// icon of a program file. The file is hostile input: every image must lie inside
// it, counts and sizes are capped.

#include <cstdint>
#include <span>
#include <vector>

namespace pe {

inline constexpr const char* IconType = "#3";
inline constexpr const char* IconGroupType = "#14";
inline constexpr unsigned MaxIconImages = 64;

struct IconResources {
    std::vector<std::vector<std::uint8_t>> images;  // RT_ICON, numbered from firstNumber on
    std::vector<std::uint8_t> group;                // RT_GROUP_ICON
};

// EPeError saying what is wrong with the file.
IconResources IconResourcesOf(std::span<const std::uint8_t> iconFile, std::uint16_t firstNumber);

}  // namespace pe
