#include "pe/image_layout.h"

#include "pe/pe_error.h"

namespace pe {

std::uint64_t ImageLayout::FileOffsetWithin(std::uint32_t address, std::uint64_t& bytesAfter,
                                            const std::string& what) const {
    for (const Section& section : sections_) {
        const std::uint64_t start = section.virtualAddress;
        if (address >= start && address - start < section.rawSize) {
            bytesAfter = section.rawSize - (address - start);
            return std::uint64_t{section.rawOffset} + (address - start);
        }
    }
    throw EPeError(what + " at address " + Hex(address) + " lies in no section's data");
}

std::uint64_t ImageLayout::FileOffset(std::uint32_t address, std::uint64_t size, const std::string& what) const {
    std::uint64_t bytesAfter = 0;
    const std::uint64_t offset = FileOffsetWithin(address, bytesAfter, what);
    if (size > bytesAfter)
        throw EPeError(what + " at address " + Hex(address) + " (" + std::to_string(size) +
                       " bytes) runs past the end of its section");
    return offset;
}

std::string ImageLayout::Text(std::uint32_t address, std::size_t maxLength, const std::string& what) const {
    std::uint64_t bytesAfter = 0;
    const std::uint64_t offset = FileOffsetWithin(address, bytesAfter, what);
    std::string text;
    for (std::uint64_t i = 0; i < bytesAfter && text.size() <= maxLength; ++i) {
        const std::uint8_t byte = file_.U8(offset + i);
        if (byte == 0) return text;
        text += static_cast<char>(byte);
    }
    throw EPeError(what + " at address " + Hex(address) + " has no ending zero byte in its section within " +
                   std::to_string(maxLength) + " bytes");
}

}  // namespace pe
