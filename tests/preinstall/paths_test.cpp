// The path helper of the main sequence.

#include <gtest/gtest.h>

#include "preinstall/paths.h"

namespace {

TEST(WithTrailingBackslash, AppendsOneOnlyWhenTheLastByteIsNoBackslash) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"C:\\A\\", "C:\\A\\"},
        {"C:\\A", "C:\\A\\"},
        {"\\", "\\"},
        {"C:\\A\\\\", "C:\\A\\\\"},  // only the last byte counts: no folding
        {"C:\\A/", "C:\\A/\\"},      // a slash is no backslash
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(preinstall::WithTrailingBackslash(path), expected) << "path " << path;
    }
}

}  // namespace
