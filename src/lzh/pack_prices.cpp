#include "lzh/pack_prices.h"

#include "lzh/codec_tables.h"

namespace lzh {

void ReadSymbolPrices(SymbolPrices& prices) {
    // Children lie below their parent, so one pass downwards from the root gives
    // every node its depth before its children are reached.
    std::uint8_t depth[NodeCount];
    depth[RootNode] = 0;
    for (int node = RootNode; node >= 0; --node) {
        const int child = Children[node];
        if (child >= NodeCount) {
            prices.bits[child - NodeCount] = depth[node];
        } else {
            depth[child] = depth[child + 1] = static_cast<std::uint8_t>(depth[node] + 1);
        }
    }
}

}  // namespace lzh
