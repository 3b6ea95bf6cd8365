#pragma once
// Reads an LZH stream back into the items it codes, so that tests can see which
// matches the encoder chose, not only that the bytes come back.

#include <cstdint>
#include <vector>

#include "round_trip.h"

struct Item {
    std::uint64_t position;  // output bytes before the item
    int length;              // 1 for a literal
    int distance;            // 0 for a literal
};

// Decodes items until `unpackedSize` bytes are accounted for.
std::vector<Item> TraceItems(const Bytes& stream, std::size_t unpackedSize);
