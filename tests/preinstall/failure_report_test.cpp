// The wording of the last-chance report: class, program file, code address and
// the message on its own line ending with a full stop; and how a hardware fault
// is named in it.

#include <gtest/gtest.h>

#include <vector>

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

// A hardware fault in the report's words: an access violation names the kind of
// access and the address accessed; any other names its exception code.
TEST(DescribeHardwareFault, NamesTheFaultItsCodeAddressAndWhatWasAccessed) {
    const struct {
        std::uint32_t code;
        std::vector<std::uint32_t> information;
        const char* className;
        const char* message;
    } cases[] = {
        {0xC0000005, {0, 0x10}, "EAccessViolation", "Access violation at address 0040ABCD: read of address 00000010"},
        {0xC0000005, {1, 0xFFFF0000}, "EAccessViolation",
         "Access violation at address 0040ABCD: write of address FFFF0000"},
        {0xC0000005, {8, 0x12345678}, "EAccessViolation",
         "Access violation at address 0040ABCD: execution at address 12345678"},
        {0xC0000005, {}, "EExternalException", "External exception C0000005 at address 0040ABCD"},
        {0xC0000094, {}, "EExternalException", "External exception C0000094 at address 0040ABCD"},
        {0xC00000FD, {0, 0x0012F000}, "EStackOverflow", "Stack overflow"},
    };
    for (const auto& c : cases) {
        const platform::HardwareFault fault = platform::DescribeHardwareFault(
            c.code, 0x0040ABCDu, c.information.data(), static_cast<std::uint32_t>(c.information.size()));
        EXPECT_STREQ(fault.className, c.className);
        EXPECT_EQ(fault.message, c.message);
    }
}

}  // namespace
