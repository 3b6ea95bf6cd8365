// The name rules for Setup.lst and path joining: names from the list must never
// reach outside the install folder.
#include <gtest/gtest.h>

#include "setup_error.h"
#include "setup_paths.h"

namespace {

using setup::FileNameProblem;
using setup::JoinPath;
using setup::RelativeFolderParts;

TEST(FileNameRules, PlainNamesPass) {
    // Spaces and several leading dots are allowed: "...x" passes although the bare "." and ".." in
    // the next test do not.
    for (const char* name : {"Quorvel.exe", "HolidayCH.da_", "Read me.txt", "a", "...x"}) {
        EXPECT_FALSE(FileNameProblem(name).has_value()) << name;
    }
}

TEST(FileNameRules, NamesThatLeaveTheFolderOrCannotExistAreRefused) {
    struct Case {
        const char* name;
        // A fragment of the expected message, so a case pins the reason for the refusal without
        // pinning its whole wording.
        const char* reasonPart;
    };
    const Case cases[] = {
        {"", "empty"},
        {".", "not a file name"},
        {"..", "not a file name"},
        {"..\\Quorvel.exe", "folder part"},
        {"sub/Quorvel.exe", "folder part"},
        {"\\Windows", "folder part"},
        {"C:Quorvel.exe", "drive"},
        {"Quorvel.exe:stream", "drive or stream"},
        {"Quor?vel.exe", "character"},
        {"Quor\"vel", "character"},
        {"tab\there", "character"},
    };
    for (const Case& c : cases) {
        const auto problem = FileNameProblem(c.name);
        // This must end the test when a name is accepted, because the next line dereferences the
        // optional.
        ASSERT_TRUE(problem.has_value()) << c.name;
        EXPECT_NE(problem->find(c.reasonPart), std::string::npos) << c.name << ": " << *problem;
    }
}

TEST(FolderRules, RelativeFoldersSplitIntoTheirParts) {
    EXPECT_EQ(RelativeFolderParts("Vendra\\Quorvel"), (std::vector<std::string>{"Vendra", "Quorvel"}));
    EXPECT_EQ(RelativeFolderParts("Vendra/Quorvel"), (std::vector<std::string>{"Vendra", "Quorvel"}));
    EXPECT_EQ(RelativeFolderParts("Vendra"), (std::vector<std::string>{"Vendra"}));
}

TEST(FolderRules, FoldersOutsideTheLocalApplicationDataAreRefused) {
    // Besides absolute paths and drives, a dot part or an empty part anywhere is refused:
    // "Vendra\\" fails because nothing follows its last separator.
    for (const char* folder : {"", "\\Windows", "/etc", "C:\\Vendra", "C:Vendra", "Vendra\\..\\..\\Windows",
                               "..", "Vendra\\.\\Quorvel", "Vendra\\\\Quorvel", "Vendra\\", "\\\\server\\share"}) {
        EXPECT_THROW(RelativeFolderParts(folder), setup::ESetupError) << folder;
    }
}

TEST(JoinPathRules, OneSeparatorBetweenFolderAndName) {
    EXPECT_EQ(JoinPath("C:\\Temp\\Inst-Vendra", "Setup.lst", '\\'), "C:\\Temp\\Inst-Vendra\\Setup.lst");
    // The folder already ends in the separator, so no second one may be added.
    EXPECT_EQ(JoinPath("C:\\", "Setup.lst", '\\'), "C:\\Setup.lst");
    // An empty folder must add no separator, since "\\Setup.lst" would mean the root of the
    // current drive.
    EXPECT_EQ(JoinPath("", "Setup.lst", '\\'), "Setup.lst");
    EXPECT_EQ(JoinPath("/tmp/stage", "Setup.lst", '/'), "/tmp/stage/Setup.lst");
}

}  // namespace
