// Careless input to hzl build and hzl manifest, one table: each case is a
// refusal (exit 2, the reason on standard error, an existing output untouched,
// nothing new in the folder) or builds what it should.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "build_fixture.h"
#include "pe/pe_image.h"
#include "pe_builder.h"
#include "test_files.h"

namespace hzl_build_test {
namespace {

namespace fs = std::filesystem;

// The sample manifest, as text, with `from` replaced by `to` once.
std::string SampleManifestWith(const std::string& from = "", const std::string& to = "") {
    const Bytes bytes = hzl_test::FileBytes(SAMPLE_MANIFEST);
    std::string text(bytes.begin(), bytes.end());
    // Only the first match is replaced. If the sample no longer contains `from`, find gives npos
    // and replace throws std::out_of_range, so an outdated case fails loudly instead of running on
    // an unchanged manifest.
    if (!from.empty()) text.replace(text.find(from), from.size(), to);
    return text;
}

std::string Utf16Le(const std::string& ascii, bool byteOrderMark) {
    std::string text = byteOrderMark ? std::string("\xFF\xFE", 2) : std::string();
    // The braces build a string of two characters, the letter and a zero high byte: "A" becomes 41
    // 00. This is right for ASCII only.
    for (const char c : ascii) text += std::string{c, '\0'};
    return text;
}

class CarelessInput : public BuildTest {
public:
    void SetUp() override {
        BuildTest::SetUp();
        if (IsSkipped()) return;
        MakePayloadFolder(true);
        Write("vendor.manifest", SampleManifestWith());
    }

    // The extra arguments come last: the case with its own stub counts on its second --stub taking
    // over from kStub.
    hzl_test::ProcessResult Build(std::vector<std::string> extra, const std::string& output = "Vendra.exe") const {
        std::vector<std::string> arguments = {"build", "vendor.manifest", "--payload-dir", "payload", "--stub", kStub,
                                              "-o", output};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Hzl(arguments);
    }

    // The old entry has to go first, because opening a link for writing would overwrite the
    // sample's source that it points to.
    void Replace(const std::string& name, const std::string& content) const {
        fs::remove(PathOf(name));
        Write(name, content);
    }
};

// The first argument is the output path and the rest follow it on the command line, so the list
// must not be empty. A null `prepare` leaves the folder as SetUp made it.
struct RefusalCase {
    const char* name;
    std::function<void(CarelessInput&)> prepare;  // sets up the case in the scratch folder
    std::vector<std::string> arguments;           // after "build vendor.manifest --payload-dir payload --stub STUB -o"
    std::string expected;                         // in standard error
};

TEST_F(CarelessInput, EachCaseIsRefusedAndNothingIsWritten) {
    const std::vector<RefusalCase> cases = {
        {"UTF-16 without a byte-order mark",
         [](CarelessInput& t) { t.Replace("vendor.manifest", Utf16Le(SampleManifestWith(), false)); },
         {"Vendra.exe"}, "vendor.manifest:1: a NUL byte at column 2"},
        {"NUL byte in a row", [](CarelessInput& t) {
             t.Replace("vendor.manifest", SampleManifestWith("Terms.txt      plain", std::string("Terms.txt \0    plain", 20)));
         }, {"Vendra.exe"}, "a NUL byte"},
        {"text that is not UTF-8", [](CarelessInput& t) {
             t.Replace("vendor.manifest", SampleManifestWith("Terms.txt      plain", "Terms\xE9.txt     plain"));
         }, {"Vendra.exe"}, "not UTF-8 text"},
        {"output is a source", nullptr, {"payload/Setup.exe"}, "is this row's source"},
        {"output is a folder", [](CarelessInput& t) { fs::create_directories(t.PathOf("dist")); }, {"dist"},
         "is a folder"},
        {"output is the stub", nullptr, {kStub, "-f"}, "is the stub"},
        {"output is the manifest", nullptr, {"vendor.manifest", "-f"}, "is the manifest"},
        {"output is the icon", [](CarelessInput& t) { t.Write("product.ico", "icon"); },
         {"product.ico", "--icon", "product.ico", "-f"}, "is the icon"},
        {"output exists without -f", [](CarelessInput& t) { t.Write("Vendra.exe", "old"); }, {"Vendra.exe"},
         "already exists"},
        {"output folder missing", nullptr, {"missing/Vendra.exe"}, "does not exist"},
        {"empty setup program", [](CarelessInput& t) { t.Replace("payload/Setup.exe", ""); }, {"Vendra.exe"},
         "the setup program's source"},
        {"text as setup program", [](CarelessInput& t) { t.Replace("payload/Setup.exe", "echo hello\n"); },
         {"Vendra.exe"}, "is not a Windows program"},
        {"a DLL as setup program",
         [](CarelessInput& t) { fs::copy_file(t.PathOf("payload/Scan32.dll"), t.PathOf("payload/Setup.tmp"));
                                fs::remove(t.PathOf("payload/Setup.exe"));
                                fs::rename(t.PathOf("payload/Setup.tmp"), t.PathOf("payload/Setup.exe")); },
         {"Vendra.exe"}, "is a DLL"},
        {"missing source", [](CarelessInput& t) { fs::remove(t.PathOf("payload/Terms.txt")); }, {"Vendra.exe"},
         "vendor.manifest:33: the source"},
        {"source is a folder", [](CarelessInput& t) {
             fs::remove(t.PathOf("payload/Terms.txt"));
             fs::create_directories(t.PathOf("payload/Terms.txt"));
         }, {"Vendra.exe"}, "a folder, not a file"},
        {"plain source of 2 GiB", [](CarelessInput& t) {
             t.Replace("payload/Terms.txt", "");
             fs::resize_file(t.PathOf("payload/Terms.txt"), 0x80000000);
         }, {"Vendra.exe"}, "vendor.manifest:33: the source " + PathOf("payload/Terms.txt") + " is too large: "},
        {"packed source of 2 GiB", [](CarelessInput& t) {
             t.Replace("payload/Quotes.dat", "");
             fs::resize_file(t.PathOf("payload/Quotes.dat"), 0x80000000);
         }, {"Vendra.exe"}, "vendor.manifest:38: the source " + PathOf("payload/Quotes.dat") +
                               " is too large: 2147483648 bytes; a row holds at most 2147483647"},
        {"extra row Setup.exe", [](CarelessInput& t) {
             t.Replace("vendor.manifest", SampleManifestWith() + "Test17 Setup.exe plain Setup.exe\n");
         }, {"Vendra.exe"}, "the name the program gives the setup program"},
        {"resource name WIN32", [](CarelessInput& t) {
             t.Replace("vendor.manifest", SampleManifestWith("Test7 ", "WIN32 "));
         }, {"Vendra.exe"}, "vendor.manifest:33: the resource name WIN32 is a word the resource compiler"},
        {"resource name rc_invoked", [](CarelessInput& t) {
             t.Replace("vendor.manifest", SampleManifestWith("Test7 ", "rc_invoked "));
         }, {"Vendra.exe"}, "the resource name rc_invoked is a word"},
        {"resource name LANGUAGE", [](CarelessInput& t) {
             t.Replace("vendor.manifest", SampleManifestWith("Test7 ", "Language "));
         }, {"Vendra.exe"}, "the resource name Language is a word"},
        {"a table larger than the stub's place", [](CarelessInput& t) {
             std::string rows;
             for (int row = 17; row <= 80; ++row)
                 rows += "Extra" + std::to_string(row) + " Extra-file-" + std::to_string(row) + ".txt plain Terms.txt\n";
             t.Replace("vendor.manifest", SampleManifestWith() + rows);
         }, {"Vendra.exe"}, "vendor.manifest:106: the payload table of 80 rows needs 2622 bytes, and the stub's place holds 1536"},
        {"no setup row", [](CarelessInput& t) {
             t.Replace("vendor.manifest", SampleManifestWith("Test15  Setup.ex_ ", "Test15  Setup.ez_ "));
         }, {"Vendra.exe"}, "no row gives the setup program"},
        {"plain setup row", [](CarelessInput& t) {
             t.Replace("vendor.manifest", SampleManifestWith("Setup.ex_      packed", "Setup.ex_      plain "));
         }, {"Vendra.exe"}, "must be packed, not plain"},
        {"device name", [](CarelessInput& t) {
             t.Replace("vendor.manifest", SampleManifestWith("Terms.txt      plain", "CON.txt        plain"));
         }, {"Vendra.exe"}, "the file name CON.txt"},
        {"bad version", nullptr, {"Vendra.exe", "--version", "1.2.x"}, "--version 1.2.x: not X.Y.Z.W"},
        {"version number too large", nullptr, {"Vendra.exe", "--version", "1.2.3.65536"}, "not X.Y.Z.W"},
        {"not an icon", [](CarelessInput& t) { t.Write("product.ico", "GIF89a"); },
         {"Vendra.exe", "--icon", "product.ico"}, "--icon product.ico: not an icon file"},
        {"icon image outside the file", [](CarelessInput& t) {
             t.Write("product.ico", std::string("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\xFF\xFF\0\0\x16\0\0\0", 22));
         }, {"Vendra.exe", "--icon", "product.ico"}, "image 1 of the icon file lies outside the file"},
        {"cache folder others may write", [](CarelessInput& t) {
             fs::create_directories(t.PathOf("cache"));
             fs::permissions(t.PathOf("cache"), fs::perms::all);
         }, {"Vendra.exe", "--cache", "cache"}, "may be written by other accounts"},
        {"cache folder is a link", [](CarelessInput& t) {
             fs::create_directories(t.PathOf("elsewhere"));
             fs::create_directory_symlink(t.PathOf("elsewhere"), t.PathOf("cache"));
         }, {"Vendra.exe", "--cache", "cache"}, "--cache cache:"},
        {"a stub that is no program", [](CarelessInput& t) { t.Write("stub.exe", "MZ but no more"); },
         {"Vendra.exe", "--stub", "stub.exe"}, "the stub stub.exe"},
    };
    for (const RefusalCase& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        if (refusal.prepare) refusal.prepare(*this);
        const Bytes stubBefore = hzl_test::FileBytes(kStub);
        std::set<std::string> before = hzl_test::FolderListing(PathOf(""));
        const Bytes existing = Read("Vendra.exe");
        std::vector<std::string> arguments(refusal.arguments.begin() + 1, refusal.arguments.end());
        const hzl_test::ProcessResult run = Build(arguments, refusal.arguments[0]);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(refusal.expected), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(hzl_test::FolderListing(PathOf("")), before);
        EXPECT_EQ(Read("Vendra.exe"), existing);
        EXPECT_EQ(hzl_test::FileBytes(kStub), stubBefore);
        // Each case starts from the sample again.
        for (const fs::directory_entry& entry : fs::directory_iterator(PathOf(""))) fs::remove_all(entry.path());
        SetUp();
    }
}

// A manifest as a Windows editor writes it (UTF-16 with its byte-order mark, CR
// LF), paths relative to the caller's folder, a folder name with @, a source
// that is a link: the program is built as from the plain manifest, with the mode
// the umask gives, and the summary shows the link's target's size.
TEST_F(CarelessInput, WhatLooksOddButIsFineBuilds) {
    std::string crlf;
    for (const char c : SampleManifestWith()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    fs::create_directories(PathOf("pd@name@/out"));
    Write("pd@name@/vendor.manifest", Utf16Le(crlf, true));
    fs::rename(PathOf("payload"), PathOf("pd@name@/payload"));

    const mode_t umaskBefore = ::umask(027);
    const hzl_test::ProcessResult odd =
        hzl_test::RunProcess({HZL_EXECUTABLE, "build", "vendor.manifest", "--payload-dir", "payload", "--stub", kStub,
                              "-o", "out/Vendra.exe"},
                             PathOf("pd@name@"));
    ::umask(umaskBefore);
    ASSERT_EQ(odd.exitCode, 0) << odd.err;
    struct stat info {};
    ASSERT_EQ(::stat(PathOf("pd@name@/out/Vendra.exe").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_NE(odd.out.find("Setup.ex_            packed       " +
                           std::to_string(fs::file_size(kPayloadDir + "/Setup.exe"))),
              std::string::npos)
        << odd.out;

    fs::create_directories(PathOf("plain"));
    const hzl_test::ProcessResult plain = BuildSample("plain/Vendra.exe");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(Read("pd@name@/out/Vendra.exe"), Read("plain/Vendra.exe"));
}

// --help is an answer, not a mistake.
TEST_F(CarelessInput, HelpGoesToStandardOutput) {
    const struct {
        std::vector<std::string> arguments;
        const char* usage;
    } cases[] = {
        {{"--help"}, "  build MANIFEST -o OUT.exe"},
        {{"build", "--help"}, "Usage: hzl build MANIFEST -o OUT.exe"},
        {{"build", "vendor.manifest", "-o", "out.exe", "-h"}, "Usage: hzl build MANIFEST -o OUT.exe"},
        {{"manifest", "--help"}, "Usage: hzl manifest MANIFEST"},
    };
    for (const auto& c : cases) {
        const hzl_test::ProcessResult help = Hzl(c.arguments);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.out.find(c.usage), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
        EXPECT_FALSE(fs::exists(PathOf("out.exe")));
    }
}

// hzl manifest refuses what build refuses, names the line, and writes nothing.
TEST_F(CarelessInput, ManifestCommandRefusesTheSameRows) {
    Replace("vendor.manifest", SampleManifestWith("Test7 ", "BEGIN "));
    const hzl_test::ProcessResult refused = Hzl({"manifest", "vendor.manifest", "--table", "t.inc", "--stored", "payload"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("vendor.manifest:33: the resource name BEGIN"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(PathOf("t.inc")));

    Replace("vendor.manifest", SampleManifestWith());
    fs::remove(PathOf("payload/Quotes.dat"));
    const hzl_test::ProcessResult missing =
        Hzl({"manifest", "vendor.manifest", "--payload-dir", "payload", "--table", "t.inc", "--stored", "payload"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("vendor.manifest:38: the source"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(PathOf("t.inc")));
}

// A manifest holds at most 4096 rows, the most a payload table may carry: one
// row more is refused at its line; 4096 rows are counted, and refused only as a
// table the stub's place cannot hold.
TEST_F(CarelessInput, ManifestHoldsAtMost4096Rows) {
    for (const unsigned rows : {4096u, 4097u}) {
        SCOPED_TRACE(rows);
        std::string text = "product Vendra\nR1 Setup.ex_ packed Setup.exe\n";
        for (unsigned row = 2; row <= rows; ++row) {
            const std::string number = std::to_string(row);
            text += "R" + number + " F" + number + ".txt plain F" + number + ".txt\n";
        }
        Replace("vendor.manifest", text);
        const hzl_test::ProcessResult checked = Hzl({"manifest", "vendor.manifest"});
        EXPECT_EQ(checked.exitCode, 2);
        if (rows == 4096)
            EXPECT_TRUE(checked.err.starts_with("vendor.manifest:4097: the payload table of 4096 rows needs ")) << checked.err;
        else
            EXPECT_EQ(checked.err, "vendor.manifest:4098: more than 4096 rows\n");
    }
}

// The summary's columns widen to the longest resource and file name, so a long
// one shifts nothing.
TEST_F(CarelessInput, LongNamesKeepTheSummaryInColumns) {
    const std::string longResource = "ProductHandbook";
    const std::string longFile = "Product-Handbook-2026.pdf";
    Write("long.manifest",
          "product Long\n" + longResource + " " + longFile + " plain Terms.txt\nSetup Setup.ex_ packed Setup.exe\n");
    const hzl_test::ProcessResult built =
        Hzl({"build", "long.manifest", "--payload-dir", "payload", "--stub", kStub, "-o", "long.exe"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const std::size_t header = built.out.find("RESOURCE");
    const std::size_t row = built.out.find(longResource);
    ASSERT_NE(header, std::string::npos);
    ASSERT_NE(row, std::string::npos);
    const std::string headerLine = built.out.substr(header, built.out.find('\n', header) - header);
    const std::string rowLine = built.out.substr(row, built.out.find('\n', row) - row);
    EXPECT_EQ(headerLine.find("STORED"), rowLine.find("plain")) << built.out;
    EXPECT_EQ(headerLine.size(), rowLine.size()) << built.out;

    const pe::PeImage image = pe::ReadPeImage(PathOf("long.exe"));
    const pe::PeResource* resource = pe::FindResource(image, "FILE", "PRODUCTHANDBOOK");
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(pe::ReadBytes(image, resource->fileOffset, resource->size), hzl_test::FileBytes(PathOf("payload/Terms.txt")));
}

}  // namespace
}  // namespace hzl_build_test
