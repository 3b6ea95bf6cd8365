#include "pe/icon_resources.h"

#include <string>

#include "pe/little_endian.h"
#include "pe/pe_error.h"

namespace pe {
namespace {

constexpr std::size_t DirectorySize = 6;
constexpr std::size_t FileEntrySize = 16;

}  // namespace

IconResources IconResourcesOf(std::span<const std::uint8_t> file, std::uint16_t firstNumber) {
    if (file.size() < DirectorySize || GetU16(file, 0) != 0 || GetU16(file, 2) != 1)
        throw EPeError("not an icon file (no .ico header)");
    const std::size_t count = GetU16(file, 4);
    if (count == 0) throw EPeError("the icon file holds no image");
    if (count > MaxIconImages)
        throw EPeError("the icon file holds " + std::to_string(count) + " images, more than " +
                       std::to_string(MaxIconImages));
    if (file.size() < DirectorySize + FileEntrySize * count) throw EPeError("the icon file's directory is cut short");
    if (std::size_t{firstNumber} + count > 0xFFFF) throw EPeError("no resource numbers left for the icon's images");
    IconResources icon;
    icon.group.assign(file.begin(), file.begin() + DirectorySize);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = DirectorySize + FileEntrySize * i;
        const std::uint64_t size = GetU32(file, entry + 8), offset = GetU32(file, entry + 12);
        if (size == 0 || offset > file.size() || size > file.size() - offset)
            throw EPeError("image " + std::to_string(i + 1) + " of the icon file lies outside the file");
        icon.images.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(offset),
                                 file.begin() + static_cast<std::ptrdiff_t>(offset + size));
        icon.group.insert(icon.group.end(), file.begin() + static_cast<std::ptrdiff_t>(entry),
                          file.begin() + static_cast<std::ptrdiff_t>(entry + 12));
        icon.group.resize(icon.group.size() + 2);
        PutU16(icon.group, icon.group.size() - 2, static_cast<std::uint16_t>(firstNumber + i));
    }
    return icon;
}

}  // namespace pe
