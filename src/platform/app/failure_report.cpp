/*
 * Words a failure for the user: DescribeHardwareFault turns a processor exception into a class
 * name and message, and FailureReportText sets such a pair into the final report.
 */
#include "platform/app/failure_report.h"

namespace platform {

namespace {

std::string EightHexDigits(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    // Fills from the last digit back, always eight rounds, so leading zeros stay: 0x40123A gives
    // "0040123A".
    for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}

// The kinds of access an access violation's first parameter names.
const char* AccessKind(std::uint32_t kind) {
    switch (kind) {
        case 0: return "read of";
        case 1: return "write of";
        case 8: return "execution at";
        default: return "access to";
    }
}

}  // namespace

std::string FailureReportText(const std::string& className, const std::string& moduleFileName,
                              std::uint32_t codeAddress, const std::string& message) {
    std::string text = "Exception " + className + " in module " + moduleFileName + " at " +
                       EightHexDigits(codeAddress) + ".\n" + message;
    // The empty test guards back(), which needs at least one character; an empty message leaves a
    // line with only the full stop.
    if (message.empty() || message.back() != '.') text += '.';
    return text;
}

HardwareFault DescribeHardwareFault(std::uint32_t exceptionCode, std::uint32_t codeAddress,
                                    const std::uint32_t* information, std::uint32_t informationCount) {
    // Both parameters are read below, so an access violation that brings fewer falls through to
    // the general wording at the end.
    if (exceptionCode == kAccessViolationCode && informationCount >= 2) {
        return {"EAccessViolation", "Access violation at address " + EightHexDigits(codeAddress) + ": " +
                                        AccessKind(information[0]) + " address " + EightHexDigits(information[1])};
    }
    if (exceptionCode == kStackOverflowCode) return {"EStackOverflow", "Stack overflow"};
    return {"EExternalException", "External exception " + EightHexDigits(exceptionCode) + " at address " +
                                      EightHexDigits(codeAddress)};
}

}  // namespace platform
