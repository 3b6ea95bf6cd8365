#pragma once
// Inside the reader: where the bytes of a relative virtual address lie in the
// file, found through the section table. Only bytes the file holds count; an
// address in no section's file data raises EPeError.

#include <cstdint>
#include <string>
#include <vector>

#include "pe/byte_reader.h"
#include "pe/pe_image.h"

namespace pe {

class ImageLayout {
public:
    ImageLayout(const ByteReader& file, const std::vector<Section>& sections) : file_(file), sections_(sections) {}

    // The file offset at which `address` lies and how many of the section's
    // bytes follow it in the file.
    std::uint64_t FileOffsetWithin(std::uint32_t address, std::uint64_t& bytesAfter, const std::string& what) const;
    // The section whose file data holds `address`; EPeError naming `what` when none does.
    const Section& SectionHolding(std::uint32_t address, const std::string& what) const;
    // The text ending with a zero byte at `address`, of at most `maxLength` bytes.
    std::string Text(std::uint32_t address, std::size_t maxLength, const std::string& what) const;

    const ByteReader& File() const { return file_; }

private:
    const ByteReader& file_;
    const std::vector<Section>& sections_;
};

// Walks the resource tree that starts at the resource table (resource_tree.cpp).
std::vector<PeResource> ReadResources(const ImageLayout& layout, const DataDirectory& resourceTable);

}  // namespace pe
