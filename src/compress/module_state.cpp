/*
 * Holds the single copy of the state that the expansion and both transfer adapters share.
 */
#include "compress/module_state.h"

namespace compress {

std::string InFileName;
std::string OutFileName;
std::string LastFailureMessage;

std::int32_t InHandle = 0;
std::int32_t OutHandle = 0;

std::uint8_t* InBuffer = nullptr;
std::uint8_t* OutBuffer = nullptr;

std::uint32_t WrittenDigest = 0;
bool KeepWrittenDigest = false;

// Position 1 lies past length 0, so a first ReadBlock request must refill.
std::uint16_t InBufferPos = 1;
std::int32_t InBufferLen = 0;
std::uint16_t OutBufferPos = 1;

}  // namespace compress
