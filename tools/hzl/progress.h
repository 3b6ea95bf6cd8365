#pragma once
// One line on stderr that says what is being worked on and how many bytes of
// how many are done, for work that has taken more than about a second (the
// HZL_PROGRESS_AFTER environment variable gives the milliseconds), only when
// stderr is a terminal and -q was not given; otherwise the tool prints nothing
// but its results. The line is redrawn in place and blanked at the end.

#include <cstdint>
#include <string>

namespace hzl {

// -q: no line at all.
void SilenceProgress();

// Starts the clock for work on `label` over `totalBytes`; a total of 0 shows
// nothing until ShowProgress gives one.
void StartProgress(const std::string& label, std::uint64_t totalBytes);
// The bytes done so far; the line is redrawn when it changed, a few times a second.
void UpdateProgress(std::uint64_t doneBytes);
// The same, with what is being worked on and the total now.
void ShowProgress(const std::string& label, std::uint64_t doneBytes, std::uint64_t totalBytes);
// Blanks the line.
void EndProgress();

}  // namespace hzl
