/*
 * Turns image addresses into file offsets by way of the section that holds them, and reads
 * zero-ended text there.
 */
#include "pe/image_layout.h"

#include "pe/pe_error.h"

namespace pe {

// Only bytes backed by the file count, so an address past rawSize is refused; where sections
// overlap, the first one wins.
const Section& ImageLayout::SectionHolding(std::uint32_t address, const std::string& what) const {
    for (const Section& section : sections_)
        if (address >= section.virtualAddress && address - section.virtualAddress < section.rawSize) return section;
    throw EPeError(what + " at address " + Hex(address) + " lies in no section's data");
}

std::uint64_t ImageLayout::FileOffsetWithin(std::uint32_t address, std::uint64_t& bytesAfter,
                                            const std::string& what) const {
    const Section& section = SectionHolding(address, what);
    // Counts the byte at `address` too: 0x10 into a section of 0x200 raw bytes leaves 0x1F0.
    bytesAfter = section.rawSize - (address - section.virtualAddress);
    return std::uint64_t{section.rawOffset} + (address - section.virtualAddress);
}

std::string ImageLayout::Text(std::uint32_t address, std::size_t maxLength, const std::string& what) const {
    std::uint64_t bytesAfter = 0;
    const std::uint64_t offset = FileOffsetWithin(address, bytesAfter, what);
    std::string text;
    // With `<=`, a text of exactly maxLength characters still gets its zero byte read.
    for (std::uint64_t i = 0; i < bytesAfter && text.size() <= maxLength; ++i) {
        const std::uint8_t byte = file_.U8(offset + i);
        if (byte == 0) return text;
        text += static_cast<char>(byte);
    }
    throw EPeError(what + " at address " + Hex(address) + " has no ending zero byte in its section within " +
                   std::to_string(maxLength) + " bytes");
}

}  // namespace pe
