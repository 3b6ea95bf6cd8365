#pragma once
// A percentage on stderr while a long file is worked on, only when stderr is a
// terminal; otherwise the tool prints nothing but its results.

#include <cstdint>
#include <string>

namespace hzl {

// Starts a meter for `label` over `totalBytes`; a total of 0 shows nothing.
void StartProgress(const std::string& label, std::uint64_t totalBytes);
// Redraws the line when the percentage has changed.
void UpdateProgress(std::uint64_t doneBytes);
// Clears the line.
void EndProgress();

}  // namespace hzl
