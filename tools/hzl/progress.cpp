#include "progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/host_system.h"

namespace hzl {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long DefaultDelayMilliseconds = 1000;              // quicker work is over before a line could be read
constexpr auto RedrawInterval = std::chrono::milliseconds(100);  // the eye cannot follow faster
constexpr double BytesPerMebibyte = 1024.0 * 1024.0;
constexpr std::size_t MaxLineLength = 79;  // within the 80 columns of the narrowest terminal

bool silenced = false;          // -q
bool meterOn = false;           // between StartProgress and EndProgress, on a terminal
Clock::time_point startedAt;    // when the work began
Clock::time_point drawnAt;      // when the line was last drawn
Clock::duration delay{};        // how long the work goes on before the line appears
std::string meterLabel;
std::uint64_t meterTotal = 0;
std::string shownLine;          // the line on the terminal now; empty: none

Clock::duration Delay() {
    const char* const setting = std::getenv("HZL_PROGRESS_AFTER");
    char* end = nullptr;
    const long milliseconds = setting != nullptr ? std::strtol(setting, &end, 10) : -1;
    const bool valid = setting != nullptr && *setting != '\0' && *end == '\0' && milliseconds >= 0;
    return std::chrono::milliseconds(valid ? milliseconds : DefaultDelayMilliseconds);
}

void Draw(std::uint64_t doneBytes) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%.1f of %.1f MiB", static_cast<double>(doneBytes) / BytesPerMebibyte,
                  static_cast<double>(meterTotal) / BytesPerMebibyte);
    std::string label = meterLabel;
    const std::size_t fixed = std::strlen("hzl: ") + std::strlen(": ") + std::strlen(numbers);
    if (fixed + label.size() > MaxLineLength) {
        // A line wider than the terminal would wrap, and \r could not redraw it:
        // the start of a long path gives way, at a character's first byte.
        std::size_t cut = fixed + label.size() + std::strlen("...") - MaxLineLength;
        while (cut < label.size() && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80) ++cut;
        label = "..." + label.substr(std::min(cut, label.size()));
    }
    const std::string line = "hzl: " + label + ": " + numbers;
    if (line == shownLine) return;
    // Blanks rather than an escape sequence: not every Windows console knows them.
    const std::size_t blanks = shownLine.size() > line.size() ? shownLine.size() - line.size() : 0;
    std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(blanks), "");
    if (blanks > 0) std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    shownLine = line;
}

}  // namespace

void SilenceProgress() { silenced = true; }

void StartProgress(const std::string& label, std::uint64_t totalBytes) {
    meterOn = !silenced && StderrIsTerminal();
    startedAt = Clock::now();
    drawnAt = startedAt - RedrawInterval;
    delay = Delay();
    meterLabel = label;
    meterTotal = totalBytes;
}

void UpdateProgress(std::uint64_t doneBytes) {
    if (!meterOn || meterTotal == 0) return;
    const Clock::time_point now = Clock::now();
    if (now - startedAt < delay) return;
    if (now - drawnAt < RedrawInterval && doneBytes < meterTotal) return;
    drawnAt = now;
    Draw(doneBytes);
}

void ShowProgress(const std::string& label, std::uint64_t doneBytes, std::uint64_t totalBytes) {
    meterLabel = label;
    meterTotal = totalBytes;
    UpdateProgress(doneBytes);
}

void EndProgress() {
    if (!shownLine.empty()) std::fprintf(stderr, "\r%*s\r", static_cast<int>(shownLine.size()), "");
    shownLine.clear();
    meterOn = false;
}

}  // namespace hzl
