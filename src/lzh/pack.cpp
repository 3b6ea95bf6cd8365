#include "lzh/pack.h"

#include <new>
#include <string>

#include "lzh/codec_tables.h"
#include "lzh/format.h"
#include "lzh/huffman_model.h"
#include "lzh/pack_state.h"
#include "runtime/memory.h"

namespace lzh {
namespace {

// Chains are short in a 4 KB window, so even the fast levels can afford a few
// links; the lazy levels stop looking ahead once a match is long, and the optimal
// levels differ in how far they search. The smallest level asks for every match
// length at every position, which the tree answers in one walk where a chain
// would be followed far.
constexpr PackSettings levelSettings[MaxPackLevel] = {
    {ParseGreedy, 4, 32, 0},
    {ParseGreedy, 16, 60, 0},
    {ParseLazy, 8, 32, 8},
    {ParseLazy, 16, 60, 16},
    {ParseLazy, 32, 60, 16},
    {ParseLazy, 64, 60, 16},
    {ParseOptimal, 32, 60, 0, FindMatchLadder},
    {ParseOptimal, 256, 60, 0, FindMatchLadder},
    {ParseOptimal, 1024, 60, 0, FindTreeLadder},
};

constexpr const char* NoMemoryMessage = "LZH : Cannot get memory for dictionary tables";
constexpr const char* FreeFailedMessage = "LZH : Error freeing memory for dictionary tables";

PackState* packState = nullptr;  // the call's working set, besides the model's tables

// The model's tables first, then the encoder's own block. Like the tables, the
// block is reported with the tables' message and the tables go back first.
void AllocatePackStorage() {
    AllocateCodecTables();
    try {
        packState = new (rtl::GetMem(sizeof(PackState))) PackState;
    } catch (const rtl::Exception&) {
        ReleaseCodecTables();
        throw ElzhException(NoMemoryMessage);
    }
}

// Gives back both even when the first fails.
void ReleasePackStorage() {
    bool freed = true;
    try {
        rtl::FreeMem(packState);
    } catch (const rtl::Exception&) {
        freed = false;
    }
    packState = nullptr;
    ReleaseCodecTables();
    if (!freed) throw ElzhException(FreeFailedMessage);
}

std::uint64_t Pack(PackState& state, const PackSettings& settings, ByteSource source, ByteSink sink) {
    state.settings = settings;
    InitHuffmanTree();
    StartPackWindow(state.window);
    StartBitWriter(state.writer, sink);
    for (;;) {
        FillPackWindow(state.window, source);
        // Filling leaves bytes to code unless the input has ended.
        if (state.window.position == state.window.end) break;
        settings.parse(state);
    }
    FinishBitWriter(state.writer);
    return state.window.inputCount;
}

}  // namespace

std::uint64_t LZHPack(int level, ByteSource source, ByteSink sink) {
    if (level < MinPackLevel || level > MaxPackLevel)
        throw ElzhException("LZH : Pack level " + std::to_string(level) + " is not in " +
                            std::to_string(MinPackLevel) + ".." + std::to_string(MaxPackLevel) + " !");
    AllocatePackStorage();
    std::uint64_t inputCount = 0;
    try {
        inputCount = Pack(*packState, levelSettings[level - MinPackLevel], source, sink);
    } catch (...) {
        ReleasePackStorage();
        throw;
    }
    ReleasePackStorage();
    return inputCount;
}

}  // namespace lzh
