// The one rule for file names of the payload, shared by the payload table, the
// manifest and hzl extract: every way out of the folder and every name Windows
// would take for a device or change on its way to the disk is refused, and the
// ordinary names that merely look close are not.
#include <gtest/gtest.h>

#include "pe/file_names.h"

namespace {

struct NameCase {
    const char* name;
    const char* fault;  // empty: the name is good
};

const NameCase kNames[] = {
    {"Setup.ex_", ""},
    {"Read\xE9.txt", ""},
    {"CONSOLE.txt", ""},
    {"COM10", ""},
    {"LPT", ""},
    {"COMA.txt", ""},
    {"CLOCK.txt", ""},
    {"NULL", ""},
    {"a.CON", ""},
    {"", "is empty"},
    {".", "names a folder, not a file"},
    {"..", "names a folder, not a file"},
    {"a\\b", "has a folder part"},
    {"\\a", "has a folder part"},
    {"a\\", "has a folder part"},
    {"a/b", "has a folder part"},
    {"C:a", "has a drive or stream part"},
    {"a:b", "has a drive or stream part"},
    {"a.txt:stream", "has a drive or stream part"},
    {"a:", "has a drive or stream part"},
    {"a\x01", "holds a control character"},
    {"a\x7F", "holds a control character"},
    {"a\x81", "holds a control character"},
    {"a?b", "holds a character Windows forbids in file names"},
    {"a*b", "holds a character Windows forbids in file names"},
    {"a<b", "holds a character Windows forbids in file names"},
    {"a.", "ends with a dot or a blank, which Windows drops"},
    {"a ", "ends with a dot or a blank, which Windows drops"},
    {"CON", "is the name of a Windows device"},
    {"prn.txt", "is the name of a Windows device"},
    {"Aux.tar.gz", "is the name of a Windows device"},
    {"NUL .txt", "is the name of a Windows device"},
    {"COM0.txt", "is the name of a Windows device"},
    {"com9", "is the name of a Windows device"},
    {"LPT0", "is the name of a Windows device"},
    {"COM\xB9.abcd", "is the name of a Windows device"},
    {"lpt\xB2", "is the name of a Windows device"},
    {"LPT\xB3.x", "is the name of a Windows device"},
    {"CONIN$", "is the name of a Windows device"},
    {"CONIN$.ab", "is the name of a Windows device"},
    {"conout$.a", "is the name of a Windows device"},
    {"CLOCK$.ab", "is the name of a Windows device"},
};

TEST(FileNameFault, RefusesEveryNameThatLeavesTheFolderOrIsADevice) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pe::FileNameFault(c.name), c.fault);
    }
    EXPECT_EQ(pe::FileNameFault(std::string(255, 'a')), "");
    EXPECT_EQ(pe::FileNameFault(std::string(256, 'a')), "is longer than 255 characters");
}

}  // namespace
