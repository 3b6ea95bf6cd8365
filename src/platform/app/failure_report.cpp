#include "platform/app/failure_report.h"

namespace platform {

namespace {

std::string EightHexDigits(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}

}  // namespace

std::string FailureReportText(const std::string& className, const std::string& moduleFileName,
                              std::uint32_t codeAddress, const std::string& message) {
    std::string text = "Exception " + className + " in module " + moduleFileName + " at " +
                       EightHexDigits(codeAddress) + ".\n" + message;
    if (message.empty() || message.back() != '.') text += '.';
    return text;
}

}  // namespace platform
