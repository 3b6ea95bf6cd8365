#pragma once
// The wording of the last-chance report of a failure.
//
// The text names the failure's class, the program file (without folder) and the
// code address, and gives the message on the next line, with a full stop added
// when it has none, e.g.
//   Exception EFCreateError in module preinstall.exe at 00401234.
//   Cannot create file "C:\Temp\Inst-Vendra\Quorvel.ex_".

#include <cstdint>
#include <string>

namespace platform {

inline constexpr char kFailureReportTitle[] = "Application Error";

std::string FailureReportText(const std::string& className, const std::string& moduleFileName,
                              std::uint32_t codeAddress, const std::string& message);

}  // namespace platform
