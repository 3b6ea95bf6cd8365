#include "progress.h"

#include <cstdio>

#include "system/host_system.h"

namespace hzl {
namespace {

// Below this size the work is over before a meter could be read.
constexpr std::uint64_t MinShownBytes = 4u << 20;

bool meterShown = false;
std::string meterLabel;
std::uint64_t meterTotal = 0;
int shownPercent = -1;
int shownLineLength = 0;  // characters of the meter line, to blank it out

}  // namespace

void StartProgress(const std::string& label, std::uint64_t totalBytes) {
    meterShown = totalBytes >= MinShownBytes && StderrIsTerminal();
    meterLabel = label;
    meterTotal = totalBytes;
    shownPercent = -1;
}

void UpdateProgress(std::uint64_t doneBytes) {
    if (!meterShown) return;
    const int percent = static_cast<int>(doneBytes * 100 / meterTotal);
    if (percent == shownPercent) return;
    shownPercent = percent;
    shownLineLength = std::fprintf(stderr, "\rhzl: %s: %3d%%", meterLabel.c_str(), percent);
    std::fflush(stderr);
}

void EndProgress() {
    // Blanks rather than an escape sequence: not every Windows console knows them.
    if (meterShown && shownPercent >= 0) std::fprintf(stderr, "\r%*s\r", shownLineLength, "");
    meterShown = false;
}

}  // namespace hzl
