#pragma once
// The programs of the Windows build that the pre-installer's Wine tests run, and
// how long the tests wait for them on a slow, busy machine.

#include <string>

namespace wine_test::programs {

inline constexpr int kBoxWaitSeconds = 60;   // for a message box to show
inline constexpr int kRunWaitSeconds = 180;  // for a run to end

inline const std::string kProgram = PREINSTALL_EXE;
inline const std::string kMissingRowProgram = TEST_PROGRAMS_DIR "/missing-row/preinstall.exe";
inline const std::string kBoxText = TEST_PROGRAMS_DIR "/box_text.exe";

}  // namespace wine_test::programs
