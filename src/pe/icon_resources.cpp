/*
 * Splits an icon file into its images and a group directory that refers to them by number. The
 * header and the count are checked before the entries are walked; each entry's range is then
 * checked before its image is copied. Images and group entries are appended in the same pass, so
 * images[i] belongs to number firstNumber + i. A fault throws, so no partial result gets out.
 */
#include "pe/icon_resources.h"

#include <string>

#include "pe/pe_error.h"

namespace pe {
namespace {

constexpr std::size_t DirectorySize = 6;
constexpr std::size_t FileEntrySize = 16;

// Low byte first, for at most 4 bytes; the caller must have checked that they lie inside `bytes`.
std::uint32_t Little(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

}  // namespace

IconResources IconResourcesOf(std::span<const std::uint8_t> file, std::uint16_t firstNumber) {
    if (file.size() < DirectorySize || Little(file, 0, 2) != 0 || Little(file, 2, 2) != 1)
        throw EPeError("not an icon file (no .ico header)");
    const std::size_t count = Little(file, 4, 2);
    if (count == 0) throw EPeError("the icon file holds no image");
    if (count > MaxIconImages)
        throw EPeError("the icon file holds " + std::to_string(count) + " images, more than " +
                       std::to_string(MaxIconImages));
    if (file.size() < DirectorySize + FileEntrySize * count) throw EPeError("the icon file's directory is cut short");
    // Keeps every number within 16 bits: from 0xFFF0 on, 15 images pass and 16 are refused.
    if (std::size_t{firstNumber} + count > 0xFFFF) throw EPeError("no resource numbers left for the icon's images");
    IconResources icon;
    icon.group.assign(file.begin(), file.begin() + DirectorySize);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = DirectorySize + FileEntrySize * i;
        const std::uint64_t size = Little(file, entry + 8, 4), offset = Little(file, entry + 12, 4);
        // Comparing the offset first keeps the subtraction from wrapping below zero.
        if (size == 0 || offset > file.size() || size > file.size() - offset)
            throw EPeError("image " + std::to_string(i + 1) + " of the icon file lies outside the file");
        icon.images.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(offset),
                                 file.begin() + static_cast<std::ptrdiff_t>(offset + size));
        const std::uint32_t number = firstNumber + static_cast<std::uint32_t>(i);
        // The first 12 of the entry's 16 bytes are kept and a 2-byte number replaces the offset,
        // so two images give a group of 6 + 2 * 14 = 34 bytes.
        icon.group.insert(icon.group.end(), file.begin() + static_cast<std::ptrdiff_t>(entry),
                          file.begin() + static_cast<std::ptrdiff_t>(entry + 12));
        icon.group.push_back(static_cast<std::uint8_t>(number));
        icon.group.push_back(static_cast<std::uint8_t>(number >> 8));
    }
    return icon;
}

}  // namespace pe
