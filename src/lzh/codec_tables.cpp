#include "lzh/codec_tables.h"

#include "lzh/format.h"
#include "lzh/huffman_model.h"
#include "runtime/memory.h"

namespace lzh {

std::uint8_t* RingBuffer = nullptr;
std::uint16_t* Weights = nullptr;
std::int16_t* Children = nullptr;
std::int16_t* Parents = nullptr;
std::uint16_t BitBuffer = 0;
std::uint8_t BitCount = 0;

namespace {

template <typename T>
void Obtain(T*& table, int entries) {
    table = static_cast<T*>(rtl::GetMem(static_cast<std::size_t>(entries) * sizeof(T)));
}

// Gives one table back and forgets it; false when the release failed.
template <typename T>
bool GiveBack(T*& table) noexcept {
    if (table == nullptr) return true;
    void* const block = table;
    table = nullptr;
    try {
        rtl::FreeMem(block);
        return true;
    } catch (...) {
        return false;
    }
}

// Gives every table back, also after one of them failed; true when all went well.
bool GiveBackAll() noexcept {
    bool released = GiveBack(RingBuffer);
    released = GiveBack(Weights) && released;
    released = GiveBack(Children) && released;
    released = GiveBack(Parents) && released;
    return released;
}

}  // namespace

void AllocateCodecTables() {
    try {
        Obtain(RingBuffer, RingSize);
        Obtain(Weights, NodeCount + 1);
        Obtain(Children, NodeCount);
        Obtain(Parents, NodeCount + SymbolCount);
    } catch (...) {
        // The missing memory is what the caller must hear about; a failure to give
        // back the part already obtained would only hide it.
        GiveBackAll();
        throw ElzhException("LZH : Cannot get memory for dictionary tables");
    }
    BitBuffer = 0;
    BitCount = 0;
}

void ReleaseCodecTables() {
    if (!GiveBackAll()) throw ElzhException("LZH : Error freeing memory for dictionary tables");
}

}  // namespace lzh
