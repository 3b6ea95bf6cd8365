// The wording of the last-chance report: class, program file, code address and
// the message on its own line ending with a full stop.

#include <gtest/gtest.h>

#include "platform/app/failure_report.h"

namespace {

TEST(FailureReportText, NamesClassModuleAddressAndEndsTheMessageWithAFullStop) {
    const struct {
        const char* message;
        const char* expectedLastLine;
    } cases[] = {
        {"Resource Test7 not found", "Resource Test7 not found."},
        {"Stream write error.", "Stream write error."},
        {"", "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FailureReportText("EResNotFound", "preinstall.exe", 0x0040ABCDu, c.message),
                  std::string("Exception EResNotFound in module preinstall.exe at 0040ABCD.\n") + c.expectedLastLine);
    }
}

TEST(FailureReportText, WritesTheAddressAsEightHexDigits) {
    EXPECT_EQ(platform::FailureReportText("E", "p.exe", 0x1Fu, "m."), "Exception E in module p.exe at 0000001F.\nm.");
    EXPECT_EQ(platform::FailureReportText("E", "p.exe", 0xFFFFFFFFu, "m."), "Exception E in module p.exe at FFFFFFFF.\nm.");
}

}  // namespace
