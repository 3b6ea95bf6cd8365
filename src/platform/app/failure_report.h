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

// A processor exception (a hardware fault) as a failure of the report: its class
// and message, e.g. EAccessViolation and
//   Access violation at address 0040123A: write of address 00000010
// `information` holds the exception record's parameters (for an access violation:
// the kind of access, then the address accessed).
struct HardwareFault {
    const char* className;
    std::string message;
};

inline constexpr std::uint32_t kAccessViolationCode = 0xC0000005;
inline constexpr std::uint32_t kStackOverflowCode = 0xC00000FD;

HardwareFault DescribeHardwareFault(std::uint32_t exceptionCode, std::uint32_t codeAddress,
                                    const std::uint32_t* information, std::uint32_t informationCount);

}  // namespace platform
