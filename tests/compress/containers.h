#pragma once
// Container files for the expansion tests: a header in front of a hand-made
// stream, or the encoder's stream of given bytes.

#include <cstdint>

#include "scratch_folder.h"

namespace compress_test {

using test_support::Bytes;

// The 8-byte header (signature, unpacked size) followed by `stream`.
Bytes Container(std::int32_t unpackedSize, const Bytes& stream);

// A container whose stream the encoder made from `content`.
Bytes PackedContainer(const Bytes& content);

// `size` bytes that compress only partly: text-like runs mixed with noise.
Bytes SampleContent(std::size_t size);

// Two streams from the decoder's description of a fresh model: "A", and a match
// of three spaces.
inline const Bytes StreamOfA = {0xE6, 0x80};
inline const Bytes StreamOfThreeSpaces = {0x8C, 0x00, 0x00};

}  // namespace compress_test
