#include "authenticode/signature_sink.h"

namespace hzl {
namespace {

SignatureStream* target = nullptr;  // set by StartSignatureSink

}  // namespace

void StartSignatureSink(SignatureStream& stream) { target = &stream; }

void WriteToSignature(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    target->Feed(buffer, count);
    accepted = count;
}

}  // namespace hzl
