// Setup.lst parsing: the freedoms of the format (comments,
// blanks, case, CR LF, UTF-8 names with or without a byte-order mark) and the
// refusal of malformed lists with the line named.
#include <gtest/gtest.h>

#include "case_name.h"
#include "setup_error.h"
#include "setup_list.h"

namespace {

using setup::InstallAction;
using setup::ParseSetupList;

// The message of the failure that parsing `text` raises; empty when it parses.
std::string ParseFailure(const std::string& text) {
    // Only ESetupError is turned into a message; an exception of another type leaves the helper
    // and fails the test that called it.
    try {
        // The second argument is the name that opens each message, which is why the expected texts
        // below begin with "Setup.lst:".
        ParseSetupList(text, "Setup.lst");
    } catch (const setup::ESetupError& failure) {
        return failure.Message();
    }
    return "";
}

TEST(SetupList, CommentsBlanksCaseAndWindowsLineEndsAreAccepted) {
    // Sections, keys and actions are matched whatever their case. Blanks are dropped around a
    // section, a key, a value and each part beside the comma, but kept inside a value, as in
    // "Quorvel Deluxe".
    const setup::SetupList list = ParseSetupList(
        "; a comment\r\n"
        "\r\n"
        "  [product]  \r\n"
        "name = Quorvel Deluxe \r\n"
        "VERSION=2.1\r\n"
        "Folder=Vendra\\Quorvel Deluxe\r\n"
        "[FILES]\r\n"
        "\tQuorvel.ex_ = Quorvel.exe , Expand\r\n"
        "Readme.txt=Readme.txt,COPY\r\n"
        "[Log]\r\n"
        "file=setup log.txt",
        "Setup.lst");
    EXPECT_EQ(list.productName, "Quorvel Deluxe");
    EXPECT_EQ(list.version, "2.1");
    EXPECT_EQ(list.folder, "Vendra\\Quorvel Deluxe");
    // An ASSERT, because the lines below index the entries and must not do so on a shorter list.
    ASSERT_EQ(list.files.size(), 2u);
    EXPECT_EQ(list.files[0].stagedName, "Quorvel.ex_");
    EXPECT_EQ(list.files[0].installedName, "Quorvel.exe");
    EXPECT_EQ(list.files[0].action, InstallAction::Expand);
    EXPECT_EQ(list.files[0].line, 8);
    EXPECT_EQ(list.files[1].action, InstallAction::Copy);
    // The text ends right after this value, so a last line without a line end is read like the
    // others.
    EXPECT_EQ(list.logName, "setup log.txt");
}

TEST(SetupList, NamesAreUtf8AndAByteOrderMarkIsSkipped) {
    // The three bytes EF BB BF are dropped only at the very start of the text. If they stayed, the
    // first line would not begin with '[' and would be refused, as the case ByteOrderMarkNotFirst
    // shows for a later line. In the literal, '[' ends the last hex escape; a letter from a to f
    // there would be taken as part of it.
    const setup::SetupList list = ParseSetupList(
        "\xEF\xBB\xBF[Product]\r\n"
        "Name=Quorvel für Łódź\r\n"
        "Version=1.0\r\n"
        "Folder=Vendra\\Łukasz\r\n"
        "[Files]\r\n"
        "Übersicht.tx_=Übersicht.txt,expand\r\n"
        "[Log]\r\n"
        "File=Protokoll 日本.log\r\n",
        "Setup.lst");
    // Names come back byte for byte as they were given. The parser refuses text that is not UTF-8,
    // so this source file must itself be kept and compiled as UTF-8.
    EXPECT_EQ(list.productName, "Quorvel für Łódź");
    EXPECT_EQ(list.folder, "Vendra\\Łukasz");
    ASSERT_EQ(list.files.size(), 1u);
    EXPECT_EQ(list.files[0].stagedName, "Übersicht.tx_");
    EXPECT_EQ(list.files[0].installedName, "Übersicht.txt");
    EXPECT_EQ(list.logName, "Protokoll 日本.log");
}

// A list with a fault and the refusal it must bring. The name only labels the case and plays no
// part in the check.
struct MalformedCase {
    std::string name;
    std::string text;
    // Compared for equality, so a change to the wording of a message, its quotes or its final full
    // stop has to be made here too.
    std::string expected;  // the whole message
};

class MalformedSetupList : public ::testing::TestWithParam<MalformedCase> {};

// A list that parses gives an empty message, and no case expects one, so a malformed list that is
// accepted fails its case.
TEST_P(MalformedSetupList, IsRefusedNamingTheLine) {
    EXPECT_EQ(ParseFailure(GetParam().text), GetParam().expected);
}

const std::string kProduct = "[Product]\nName=Quorvel\nVersion=1.0\nFolder=Vendra\\Quorvel\n";  // lines 1-4
const std::string kLog = "[Log]\nFile=install.log\n";

// Messages about something missing carry no line number, and an empty text reports Name= first.
// Names are compared without regard to case, so A.tx_ and a.TX_ clash, as do A.txt and the log
// A.TXT. In the byte cases, C0 AF and E0 80 AF are both long spellings of 2F, the '/', which a
// search for separators would not see; ED A0 80 stands for U+D800 and F4 90 80 80 for U+110000,
// one above the last code. The whole line is refused, whichever key it belongs to.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedSetupList,
    ::testing::Values(
        MalformedCase{"LineWithoutEquals", kProduct + "[Files]\nQuorvel.ex_\n" + kLog,
                      "Setup.lst: line 6: expected [Section] or key=value, found \"Quorvel.ex_\"."},
        MalformedCase{"KeyBeforeAnySection", "Name=Quorvel\n" + kProduct,
                      "Setup.lst: line 1: \"Name=\" stands before the first section."},
        MalformedCase{"UnknownSection", kProduct + "[Registry]\n",
                      "Setup.lst: line 5: unknown section [Registry]."},
        MalformedCase{"SectionWithoutBracket", kProduct + "[Files\n",
                      "Setup.lst: line 5: the section name \"[Files\" has no closing ']'."},
        MalformedCase{"SectionTwice", kProduct + "[Files]\na=b,copy\n[Product]\n",
                      "Setup.lst: line 7: the section [Product] appears a second time."},
        MalformedCase{"KeyTwice", kProduct + "name=Other\n",
                      "Setup.lst: line 5: name= appears a second time (first on line 2)."},
        MalformedCase{"EmptyValue", "[Product]\nName=\n", "Setup.lst: line 2: Name= has no value."},
        MalformedCase{"EmptyKey", "[Product]\n=Quorvel\n", "Setup.lst: line 2: the key before '=' is empty."},
        MalformedCase{"UnknownProductKey", kProduct + "Target=C:\\\n",
                      "Setup.lst: line 5: unknown key \"Target\" in [Product]."},
        MalformedCase{"UnknownLogKey", "[Log]\nLevel=3\n", "Setup.lst: line 2: unknown key \"Level\" in [Log]."},
        MalformedCase{"FileWithoutAction", kProduct + "[Files]\nQuorvel.ex_=Quorvel.exe\n",
                      "Setup.lst: line 6: expected Quorvel.ex_=installed name,expand or "
                      "Quorvel.ex_=installed name,copy."},
        MalformedCase{"UnknownAction", kProduct + "[Files]\nQuorvel.ex_=Quorvel.exe,move\n",
                      "Setup.lst: line 6: the action after ',' must be expand or copy, not \"move\"."},
        MalformedCase{"StagedNameWithFolder", kProduct + "[Files]\n..\\Secret.txt=Secret.txt,copy\n",
                      "Setup.lst: line 6: the staged file: \"..\\Secret.txt\" has a folder part; only a plain "
                      "file name is allowed."},
        MalformedCase{"InstalledNameWithFolder", kProduct + "[Files]\nQuorvel.ex_=..\\..\\Startup\\Q.exe,expand\n",
                      "Setup.lst: line 6: the installed file: \"..\\..\\Startup\\Q.exe\" has a folder part; only "
                      "a plain file name is allowed."},
        MalformedCase{"InstalledNameWithDrive", kProduct + "[Files]\nQuorvel.ex_=C:Q.exe,expand\n",
                      "Setup.lst: line 6: the installed file: \"C:Q.exe\" has a drive or stream part; only a "
                      "plain file name is allowed."},
        MalformedCase{"InstalledNameDotDot", kProduct + "[Files]\nQuorvel.ex_=..,expand\n",
                      "Setup.lst: line 6: the installed file: \"..\" is not a file name."},
        MalformedCase{"InstalledNameEmpty", kProduct + "[Files]\nQuorvel.ex_=,expand\n",
                      "Setup.lst: line 6: the installed file: the name is empty."},
        MalformedCase{"AbsoluteFolder", "[Product]\nFolder=C:\\Windows\n",
                      "Setup.lst: line 2: the folder \"C:\\Windows\" is not a relative folder: \"C:\" has a drive "
                      "or stream part; only a plain file name is allowed."},
        MalformedCase{"RootedFolder", "[Product]\nFolder=\\Vendra\n",
                      "Setup.lst: line 2: the folder \"\\Vendra\" must be relative, without a leading separator."},
        MalformedCase{"FolderClimbingOut", "[Product]\nFolder=Vendra\\..\\..\\Microsoft\n",
                      "Setup.lst: line 2: the folder \"Vendra\\..\\..\\Microsoft\" is not a relative folder: "
                      "\"..\" is not a file name."},
        MalformedCase{"StagedNameTwice", kProduct + "[Files]\nA.tx_=A.txt,expand\na.TX_=B.txt,expand\n",
                      "Setup.lst: line 7: \"a.TX_\" is listed a second time."},
        MalformedCase{"InstalledNameTwice", kProduct + "[Files]\nA.tx_=A.txt,expand\nB.txt=a.TXT,copy\n",
                      "Setup.lst: line 7: two files are installed as \"a.TXT\"."},
        MalformedCase{"LogNamedLikeAFile", kProduct + "[Files]\nA.tx_=A.txt,expand\n[Log]\nFile=A.TXT\n",
                      "Setup.lst: line 8: the log \"A.TXT\" has the name of an installed file."},
        MalformedCase{"MissingFolder", "[Product]\nName=Quorvel\nVersion=1.0\n[Files]\na=b,copy\n" + kLog,
                      "Setup.lst: [Product] has no Folder= line."},
        MalformedCase{"MissingLog", kProduct + "[Files]\na=b,copy\n", "Setup.lst: [Log] has no File= line."},
        MalformedCase{"NoFiles", kProduct + "[Files]\n" + kLog, "Setup.lst: [Files] lists no file."},
        MalformedCase{"EmptyList", "", "Setup.lst: [Product] has no Name= line."},
        // Bytes that are not UTF-8: a Windows-1252 "ü", a lone continuation byte, a
        // sequence cut short, an overlong "/", an encoded surrogate, a code above U+10FFFF.
        MalformedCase{"Windows1252Name", kProduct + "[Files]\nJ\xFCrgen.txt=J.txt,copy\n",
                      "Setup.lst: line 6: the line is not UTF-8 text."},
        MalformedCase{"LoneContinuationByte", "[Product]\nName=Quorvel\x80\n",
                      "Setup.lst: line 2: the line is not UTF-8 text."},
        MalformedCase{"SequenceCutShort", "[Product]\nName=Quorvel\xC5\r\n",
                      "Setup.lst: line 2: the line is not UTF-8 text."},
        MalformedCase{"OverlongSlash", "[Product]\nFolder=Vendra\xC0\xAFQuorvel\n",
                      "Setup.lst: line 2: the line is not UTF-8 text."},
        MalformedCase{"OverlongThreeBytes", "[Product]\nName=\xE0\x80\xAF\n",
                      "Setup.lst: line 2: the line is not UTF-8 text."},
        MalformedCase{"EncodedSurrogate", "[Product]\nName=\xED\xA0\x80\n",
                      "Setup.lst: line 2: the line is not UTF-8 text."},
        MalformedCase{"AboveTheLastCode", "[Product]\nName=\xF4\x90\x80\x80\n",
                      "Setup.lst: line 2: the line is not UTF-8 text."},
        MalformedCase{"ByteOrderMarkNotFirst", "\n\xEF\xBB\xBF[Product]\n",
                      "Setup.lst: line 2: expected [Section] or key=value, found \"\xEF\xBB\xBF[Product]\"."}),
    test_support::CaseName());

}  // namespace
