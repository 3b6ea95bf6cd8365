// make_chime OUT.wav: writes the sample product's chime, a short bell tone.
//
// 0.4 s of 16-bit mono PCM at 22050 Hz: two partials (a fundamental and a higher,
// faster-decaying overtone, as a small bell has) under a 5 ms attack ramp, so the
// sound starts without a click and has died away at its end. Built and run on the
// build machine; the output is the same on every run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr std::uint32_t kSampleRate = 22050;
constexpr std::uint32_t kSampleCount = kSampleRate * 2 / 5;  // 0.4 s
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBlockAlign = kChannels * kBitsPerSample / 8;

struct Partial {
    double frequencyHz;
    double amplitude;     // of full scale, at the end of the attack
    double decayPerSecond;
};
constexpr Partial kPartials[] = {
    {1046.5, 0.45, 7.0},   // C6
    {2637.0, 0.20, 12.0},  // E7, the bell's bright overtone
};
constexpr double kAttackSeconds = 0.005;

void PutLE(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}
void PutTag(std::vector<unsigned char>& out, const char (&tag)[5]) {
    out.insert(out.end(), tag, tag + 4);
}

std::int16_t SampleAt(std::uint32_t index) {
    const double t = static_cast<double>(index) / kSampleRate;
    const double attack = t < kAttackSeconds ? t / kAttackSeconds : 1.0;
    double value = 0.0;
    for (const Partial& p : kPartials) {
        value += p.amplitude * std::exp(-p.decayPerSecond * t) * std::sin(2.0 * std::numbers::pi * p.frequencyHz * t);
    }
    return static_cast<std::int16_t>(std::lround(attack * value * 32767.0));
}

std::vector<unsigned char> Chime() {
    const std::uint32_t dataBytes = kSampleCount * kBlockAlign;
    std::vector<unsigned char> wav;
    PutTag(wav, "RIFF");
    PutLE(wav, 36 + dataBytes, 4);
    PutTag(wav, "WAVE");
    PutTag(wav, "fmt ");
    PutLE(wav, 16, 4);  // size of the PCM format block
    PutLE(wav, 1, 2);   // PCM
    PutLE(wav, kChannels, 2);
    PutLE(wav, kSampleRate, 4);
    PutLE(wav, kSampleRate * kBlockAlign, 4);  // bytes per second
    PutLE(wav, kBlockAlign, 2);
    PutLE(wav, kBitsPerSample, 2);
    PutTag(wav, "data");
    PutLE(wav, dataBytes, 4);
    for (std::uint32_t i = 0; i < kSampleCount; ++i) {
        PutLE(wav, static_cast<std::uint16_t>(SampleAt(i)), 2);
    }
    return wav;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_chime OUT.wav\n");
        return 2;
    }
    const std::vector<unsigned char> wav = Chime();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(wav.data(), 1, wav.size(), out) == wav.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make_chime: %s: write failed\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
