/*
 * Runs the shared decoder template with the callbacks passed as function pointers.
 */
#include "lzh/unpack.h"

#include "lzh/unpack_items.h"

namespace lzh {

void LZHUnpack(std::int32_t unpackedSize, ByteSource source, ByteSink sink) {
    unpack_items::Unpack(unpackedSize, source, sink);
}

}  // namespace lzh
