// The rules the Windows pieces of the platform apply to what the system answers,
// driven here with the answers faked: whether a folder's access list lets another
// account change its entries, the rights of a folder the run creates, what a
// failed open or a failed mutex creation means, how the user's private namespace
// is had, whether the token's answer makes the run elevated, and where an ANSI
// path of a double-byte code page is split into folders.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/app/folder_rights.h"
#include "platform/app/path_characters.h"
#include "platform/app/session_mutex.h"
#include "platform/app/token_elevation.h"
#include "runtime/exception.h"

namespace {

using platform::AccessEntry;
using platform::Trustee;
using Kind = AccessEntry::Kind;

constexpr std::uint32_t kFullAccess = 0x001F01FF;
constexpr std::uint32_t kReadAndExecute = 0x001200A9;

TEST(FolderRights, OnlyAnotherAccountsRightToChangeEntriesCounts) {
    const struct {
        const char* name;
        bool hasAccessList;
        std::vector<AccessEntry> entries;
        bool othersMayChange;
    } cases[] = {
        {"the three of a folder the run creates", true,
         {{Kind::Allow, Trustee::CurrentUser, kFullAccess},
          {Kind::Allow, Trustee::LocalSystem, kFullAccess},
          {Kind::Allow, Trustee::Administrators, kFullAccess}},
         false},
        {"no access list: everybody may do everything", false, {}, true},
        {"an empty access list: nobody may", true, {}, false},
        // Wine's form of a folder with Unix mode 0777, and of one with 0755.
        {"Everyone may write", true, {{Kind::Allow, Trustee::Other, 0x001301FF}}, true},
        {"Everyone may read", true, {{Kind::Allow, Trustee::Other, kReadAndExecute}}, false},
        // What a folder below C:\Windows\Temp inherits: Users may create files and folders.
        {"Users may add files", true, {{Kind::Allow, Trustee::Other, 0x00100026}}, true},
        {"Users may add folders", true, {{Kind::Allow, Trustee::Other, 0x00100004}}, true},
        {"another account may delete entries", true, {{Kind::Allow, Trustee::Other, 0x00000040}}, true},
        {"another account may delete the folder", true, {{Kind::Allow, Trustee::Other, 0x00010000}}, true},
        {"another account may change the rights", true, {{Kind::Allow, Trustee::Other, 0x00040000}}, true},
        {"another account may take it over", true, {{Kind::Allow, Trustee::Other, 0x00080000}}, true},
        {"generic write", true, {{Kind::Allow, Trustee::Other, 0x40000000}}, true},
        {"generic all", true, {{Kind::Allow, Trustee::Other, 0x10000000}}, true},
        {"attributes only", true, {{Kind::Allow, Trustee::Other, 0x00000100 | kReadAndExecute}}, false},
        {"an entry of a form not read", true, {{Kind::AllowUnread, Trustee::Other, 0}}, true},
        {"a denial grants nothing", true, {{Kind::NoGrant, Trustee::Other, kFullAccess}}, false},
        {"creator owner, for what is created below", true, {{Kind::Allow, Trustee::CreatorOwner, 0x10000000}}, false},
        // Every file the run makes in the folder would take it.
        {"another account may write through an entry only for what is created below", true,
         {{Kind::Allow, Trustee::Other, 0x001301BF, true}}, true},
        {"one bad entry among good ones", true,
         {{Kind::Allow, Trustee::CurrentUser, kFullAccess}, {Kind::Allow, Trustee::Other, 0x00000002}}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::LetsOthersChangeEntries(c.hasAccessList, c.entries), c.othersMayChange) << c.name;
    }
}

// The access lists of the folders on the way to the temporary folders a run may
// get, as Windows 10 and 11 set them up (icacls: F full, M modify, RX read and
// execute, WD add file, AD add folder, S synchronize, X traverse), and of ways
// another account could re-point.
TEST(FolderRights, OnTheWayOnlyAnotherAccountsRightToRenameOrReplaceEntriesCounts) {
    constexpr std::uint32_t kModify = 0x001301BF;
    constexpr std::uint32_t kAddFileAndFolder = 0x00100026 | 0x20;  // S, WD, AD, X
    constexpr std::uint32_t kGenericReadExecute = 0xA0000000;
    const AccessEntry systemFull{Kind::Allow, Trustee::LocalSystem, kFullAccess};
    const AccessEntry administratorsFull{Kind::Allow, Trustee::Administrators, kFullAccess};
    const AccessEntry usersRead{Kind::Allow, Trustee::Other, kReadAndExecute};
    const AccessEntry creatorOwnerBelow{Kind::Allow, Trustee::CreatorOwner, 0x10000000, true};
    const struct {
        const char* name;
        bool hasAccessList;
        std::vector<AccessEntry> entries;
        bool volumeRoot;
        bool othersMayReplace;
    } cases[] = {
        // C:\: Authenticated Users may add folders, and modify what they create below.
        {"C:\\", true,
         {administratorsFull, systemFull, usersRead, {Kind::Allow, Trustee::Other, kModify, true},
          {Kind::Allow, Trustee::Other, 0x00000004}},
         true, false},
        {"C:\\Windows", true,
         {creatorOwnerBelow, {Kind::Allow, Trustee::LocalSystem, kModify}, administratorsFull,
          {Kind::Allow, Trustee::Administrators, kModify}, usersRead,
          {Kind::Allow, Trustee::Other, kGenericReadExecute, true},
          {Kind::Allow, Trustee::TrustedInstaller, kFullAccess},
          {Kind::Allow, Trustee::TrustedInstaller, 0x10000000, true}, {Kind::Allow, Trustee::Other, kReadAndExecute}},
         false, false},
        // Everybody may create entries there, nobody may delete another's.
        {"C:\\Windows\\Temp", true,
         {systemFull, administratorsFull, {Kind::Allow, Trustee::Other, kAddFileAndFolder}, creatorOwnerBelow,
          {Kind::Allow, Trustee::TrustedInstaller, kFullAccess}},
         false, false},
        {"C:\\Windows\\SystemTemp", true, {systemFull, administratorsFull}, false, false},
        {"C:\\Users", true, {systemFull, administratorsFull, usersRead, {Kind::Allow, Trustee::Other, kReadAndExecute}},
         false, false},
        {"C:\\Users\\Ann and its AppData\\Local\\Temp", true,
         {systemFull, administratorsFull, {Kind::Allow, Trustee::CurrentUser, kFullAccess}}, false, false},
        // A profile moved to a data volume: there Authenticated Users may modify the root.
        {"D:\\", true, {administratorsFull, systemFull, {Kind::Allow, Trustee::Other, kModify}, usersRead}, true,
         false},
        {"D:\\Profiles, made by an administrator", true, {administratorsFull, systemFull, usersRead}, false, false},
        // It shows in the list of each folder below that takes it, and is judged there.
        {"another account's entry only for what is created below", true,
         {{Kind::Allow, Trustee::Other, kModify, true}}, false, false},
        {"another account may delete entries", true, {{Kind::Allow, Trustee::Other, 0x00000040}}, true, true},
        {"another account may rename the folder", true, {{Kind::Allow, Trustee::Other, 0x00010000}}, false, true},
        {"another account may modify a folder below D:\\", true, {{Kind::Allow, Trustee::Other, kModify}}, false, true},
        {"another account may change the rights", true, {{Kind::Allow, Trustee::Other, 0x00040000}}, true, true},
        {"another account may take it over", true, {{Kind::Allow, Trustee::Other, 0x00080000}}, true, true},
        {"generic all", true, {{Kind::Allow, Trustee::Other, 0x10000000}}, true, true},
        {"an entry of a form not read", true, {{Kind::AllowUnread, Trustee::Other, 0}}, false, true},
        {"no access list", false, {}, true, true},
        {"a denial grants nothing", true, {{Kind::NoGrant, Trustee::Other, kFullAccess}}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::LetsOthersReplaceEntries(c.hasAccessList, c.entries, c.volumeRoot), c.othersMayReplace)
            << c.name;
    }
}

TEST(FolderRights, NewFolderIsForTheUserTheSystemAndAdministratorsOnlyAndInheritsNothing) {
    EXPECT_EQ(platform::PrivateFolderDescriptor("S-1-5-21-1-2-3-1001"),
              "D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
}

TEST(FolderRights, OnlyDeniedOrSharedOpensShowSomethingHidden) {
    for (const std::uint32_t error : {5u, 32u}) EXPECT_TRUE(platform::OpenFailureHidesAnEntry(error)) << error;
    // Not found, path not found, network path and share not found.
    for (const std::uint32_t error : {2u, 3u, 53u, 67u}) {
        EXPECT_FALSE(platform::OpenFailureHidesAnEntry(error)) << error;
    }
}

TEST(SessionMutex, AnswersOfTheSystemMeanFirstRunAnotherRunOrFailure) {
    EXPECT_TRUE(platform::IsFirstRunOfItsKind(true, 0, "Local\\M"));
    EXPECT_FALSE(platform::IsFirstRunOfItsKind(true, 183, "Local\\M"));  // already exists
    // Another account's run holds it, and this account may not open it.
    EXPECT_FALSE(platform::IsFirstRunOfItsKind(false, 5, "Local\\M"));
    try {
        platform::IsFirstRunOfItsKind(false, 1450, "Local\\M");  // no system resources
        ADD_FAILURE() << "no failure raised";
    } catch (const rtl::Exception& failure) {
        EXPECT_EQ(failure.Message(), "Cannot create the mutex \"Local\\M\" (system error 1450)");
    }
}

// Private namespaces are not in Wine: the system's answers are played here.
TEST(SessionMutex, UsersNamespaceIsCreatedOrOpenedAndTriedAgainWhenItVanishes) {
    int firstNamespace = 0;
    int secondNamespace = 0;
    const struct {
        const char* name;
        std::vector<std::pair<void*, std::uint32_t>> creations;  // one answer per call
        std::vector<void*> opens;
        void* result;
        std::size_t creationsMade;
    } cases[] = {
        {"created", {{&firstNamespace, 0}}, {}, &firstNamespace, 1},
        {"made by another run, opened", {{nullptr, 183}}, {&secondNamespace}, &secondNamespace, 1},
        {"gone before it was opened, created anew", {{nullptr, 183}, {&firstNamespace, 0}}, {nullptr},
         &firstNamespace, 2},
        {"never to be had", {{nullptr, 183}, {nullptr, 183}, {nullptr, 183}}, {nullptr, nullptr, nullptr}, nullptr,
         3},
        {"refused for another reason", {{nullptr, 5}}, {}, nullptr, 1},
    };
    for (const auto& c : cases) {
        std::size_t creations = 0;
        std::size_t opens = 0;
        void* const result = platform::CreateOrOpenNamespace(
            [&] {
                return creations < c.creations.size() ? c.creations[creations++] : std::pair<void*, std::uint32_t>();
            },
            [&] { return opens < c.opens.size() ? c.opens[opens++] : nullptr; });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(creations, c.creationsMade) << c.name;
        EXPECT_EQ(opens, c.opens.size()) << c.name;
    }
}

// The namespace's boundary carries the user's SID, so that another account's
// program can neither make nor open it: what the system is handed is read here.
TEST(SessionMutex, UsersNamespaceIsBoundToTheUsersSid) {
    int userSid = 0;
    int created = 0;
    int grown = 0;  // the system may move the descriptor when it adds the SID
    const struct {
        const char* name;
        void* sid;
        void* boundary;  // what the creation answers
        bool added;      // what adding the SID answers
        void* result;
    } cases[] = {
        {"bound to the user", &userSid, &created, true, &grown},
        {"no SID to bind it to", nullptr, &created, true, nullptr},
        {"no boundary", &userSid, nullptr, true, nullptr},
        {"the SID not added", &userSid, &created, false, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<void*, void*>> additions;  // boundary and SID, per call
        void* const result = platform::UserBoundary([&] { return c.boundary; },
                                                    [&](void** boundary, void* sid) {
                                                        additions.emplace_back(*boundary, sid);
                                                        *boundary = &grown;
                                                        return c.added;
                                                    },
                                                    c.sid);
        EXPECT_EQ(result, c.result) << c.name;
        if (c.sid != nullptr && c.boundary != nullptr) {
            EXPECT_EQ(additions, (std::vector<std::pair<void*, void*>>{{&created, &userSid}})) << c.name;
        } else {
            EXPECT_TRUE(additions.empty()) << c.name;
        }
    }
}

// Wine runs every program elevated: limited tokens and unreadable ones are played here.
TEST(TokenElevation, OnlyATokenThatReadsAndSaysElevatedMakesTheRunElevated) {
    const struct {
        const char* name;
        bool readable;
        std::uint32_t tokenIsElevated;  // what the token writes, also when it then fails
        bool elevated;
    } cases[] = {
        {"elevated", true, 1, true},
        {"any flag but zero is elevated", true, 0x100, true},
        {"limited", true, 0, false},
        {"unreadable, whatever it wrote", false, 1, false},
    };
    for (const auto& c : cases) {
        std::uint32_t sizeAsked = 0;
        const bool elevated = platform::IsElevatedToken([&](void* information, std::uint32_t size) {
            sizeAsked = size;
            if (size >= sizeof c.tokenIsElevated) {
                std::memcpy(information, &c.tokenIsElevated, sizeof c.tokenIsElevated);
            }
            return c.readable;
        });
        EXPECT_EQ(elevated, c.elevated) << c.name;
        EXPECT_EQ(sizeAsked, 4u) << c.name;  // the size of the system's TOKEN_ELEVATION
    }
}

// Code page 932 (Shift JIS): lead bytes 0x81 to 0x9F and 0xE0 to 0xFC.
bool IsShiftJisLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
bool IsNeverLeadByte(unsigned char) { return false; }

TEST(PathCharacters, TrailByteBackslashOfADoubleByteCharacterSeparatesNothing) {
    // "表" is 0x95 0x5C in code page 932; "ソ" is 0x83 0x5C.
    const std::string hyou = "\x95\x5C";
    const std::string so = "\x83\x5C";
    const struct {
        std::string path;
        std::size_t lastSeparator;
        bool endsWithSeparator;
    } cases[] = {
        {"C:\\Temp\\" + hyou, 7, false},
        {"C:\\" + hyou + "\\Inst-Vendra", 5, false},
        {"C:\\" + hyou + so + "\\", 7, true},
        {"C:\\" + hyou + "\\\\", 6, true},
        {hyou + so, std::string::npos, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::LastSeparator(c.path, IsShiftJisLeadByte), c.lastSeparator) << c.path;
        EXPECT_EQ(platform::EndsWithSeparator(c.path, IsShiftJisLeadByte), c.endsWithSeparator) << c.path;
    }
    // On a single-byte code page the same bytes hold a backslash of their own.
    EXPECT_TRUE(platform::EndsWithSeparator("C:\\Temp\\" + hyou, IsNeverLeadByte));
    EXPECT_EQ(platform::LastSeparator("C:\\Temp\\" + hyou, IsNeverLeadByte), 9u);
    EXPECT_EQ(platform::LastSeparator("C:\\A\\B\\C", IsNeverLeadByte, 5), 4u);
}

TEST(PathCharacters, WayRunsFromTheVolumesRootDownToThePath) {
    const std::string hyou = "\x95\x5C";
    using Folders = std::vector<std::string>;
    const struct {
        std::string path;
        Folders folders;
    } cases[] = {
        {"C:\\Temp\\Inst-Vendra", {"C:\\", "C:\\Temp", "C:\\Temp\\Inst-Vendra"}},
        {"C:\\Temp\\", {"C:\\", "C:\\Temp"}},
        {"C:\\", {"C:\\"}},
        {"D:\\TmpInst-Vendra", {"D:\\", "D:\\TmpInst-Vendra"}},
        {"C:\\A\\\\B", {"C:\\", "C:\\A", "C:\\A\\\\B"}},
        {"\\\\server\\share\\Temp\\Inst-Vendra",
         {"\\\\server\\share\\", "\\\\server\\share\\Temp", "\\\\server\\share\\Temp\\Inst-Vendra"}},
        {"C:\\" + hyou + "\\Inst-Vendra", {"C:\\", "C:\\" + hyou, "C:\\" + hyou + "\\Inst-Vendra"}},
        {"Temp\\Inst-Vendra", {}},
        {"C:Temp", {}},
        {"\\\\server", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::FoldersOnTheWay(c.path, IsShiftJisLeadByte), c.folders) << c.path;
}

}  // namespace
