// hzl list, extract and test on pre-installers: the real build (skipped, saying
// why, when the Windows build is missing) and small program files built here,
// damaged or hostile in one way each. A hostile file must give "hzl: FILE:
// reason" and exit 1, and nothing may be written outside the output folder.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "containers.h"
#include "platform/file_io.h"
#include "runtime/crc32.h"
#include "pe_builder.h"
#include "run_process.h"
#include "scratch_folder.h"
#include "test_files.h"

namespace hzl_test {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
const std::string kDamagedSetupProgram = PREINSTALL_WIN32_BIN_DIR "/tests/damaged-setup/preinstall.exe";
const std::string kSetupProgram = PREINSTALL_WIN32_BIN_DIR "/Setup.exe";
const std::string kPayloadFolder = PREINSTALL_WIN32_BUILD_DIR "/payload";

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct ManifestRow {
    std::string resource, fileName, stored, source;
};

// The rows of the sample manifest, in order.
std::vector<ManifestRow> SampleManifest() {
    std::ifstream in(SAMPLE_MANIFEST);
    std::vector<ManifestRow> rows;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        ManifestRow row;
        if (line.empty() || line[0] == '#' || !(fields >> row.resource >> row.fileName >> row.stored >> row.source))
            continue;
        rows.push_back(row);
    }
    return rows;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The files the Windows build embedded, by upper-case resource name: the sample
// payload's sources, the packed ones packed here into `folder` as the build packs
// them (level 9).
std::map<std::string, std::string> EmbeddedFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const ManifestRow& row : SampleManifest()) {
        std::string file = kPayloadFolder + "/" + row.source;
        if (row.stored == "packed") {
            const std::string packed = folder + "/" + row.fileName;
            const ProcessResult result = RunProcess({HZL_EXECUTABLE, "pack", "-l", "9", "-f", "-o", packed, file}, folder);
            EXPECT_EQ(result.exitCode, 0) << result.err;
            file = packed;
        }
        files[Upper(row.resource)] = file;
    }
    return files;
}

class HzlPreInstaller : public ::testing::Test {
protected:
    ProcessResult Hzl(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), HZL_EXECUTABLE);
        return RunProcess(arguments, folder.PathOf(""));
    }

    static void RequireWindowsBuild() {
        for (const std::string& file : {kProgram, kDamagedSetupProgram, kSetupProgram, kPayloadFolder})
            if (!fs::exists(file)) GTEST_SKIP() << "the Windows build is missing (" << file << ")";
    }

    test_support::ScratchFolder folder;
    test_support::ScratchFolder packed;  // the packed rows of EmbeddedFiles
};

// One line per row: resource, file name, stored, size and, for containers,
// unpacked size and ratio; the product and signature above them.
TEST_F(HzlPreInstaller, ListShowsEveryRowWithTheSizeOfItsResource) {
    RequireWindowsBuild();
    const ProcessResult listed = Hzl({"list", kProgram});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("  Product:   Vendra, version 1.0.0\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("  Signature: none\n"), std::string::npos) << listed.out;

    const std::map<std::string, std::string> embedded = EmbeddedFiles(packed.PathOf(""));
    std::istringstream lines(listed.out);
    std::vector<std::vector<std::string>> table;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string field; fields >> field;) row.push_back(field);
        if (!row.empty() && row[0].starts_with("Test")) table.push_back(row);
    }
    const std::vector<ManifestRow> manifest = SampleManifest();
    ASSERT_EQ(table.size(), 16u) << listed.out;
    ASSERT_EQ(manifest.size(), 16u);
    for (std::size_t i = 0; i < manifest.size(); ++i) {
        SCOPED_TRACE(manifest[i].resource);
        const std::vector<std::string>& row = table[i];
        ASSERT_GE(row.size(), 4u);
        EXPECT_EQ(row[0], manifest[i].resource);
        EXPECT_EQ(row[1], manifest[i].fileName);
        EXPECT_EQ(row[2], manifest[i].stored);
        const std::string file = embedded.at(Upper(manifest[i].resource));
        EXPECT_EQ(row[3], std::to_string(fs::file_size(file)));
        if (manifest[i].stored == "packed") {
            ASSERT_EQ(row.size(), 6u);
            const Bytes container = FileBytes(file);
            const std::uint32_t unpacked = container[4] | container[5] << 8 | container[6] << 16 | container[7] << 24;
            EXPECT_EQ(row[4], std::to_string(unpacked));
            EXPECT_TRUE(std::regex_match(row[5], std::regex(R"(\d+\.\d%)"))) << row[5];
        } else {
            EXPECT_EQ(row.size(), 4u);
        }
    }
}

TEST_F(HzlPreInstaller, ExtractWritesTheEmbeddedFilesAndTheExpandedSetupProgram) {
    RequireWindowsBuild();
    const ProcessResult extracted = Hzl({"extract", "-o", "out", kProgram});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(extracted.out, kProgram + ": 16 files and Setup.exe written to out\n");

    std::set<std::string> expectedNames = {"Setup.exe"};
    const std::map<std::string, std::string> embedded = EmbeddedFiles(packed.PathOf(""));
    for (const ManifestRow& row : SampleManifest()) {
        SCOPED_TRACE(row.fileName);
        expectedNames.insert(row.fileName);
        EXPECT_EQ(folder.ReadFile("out/" + row.fileName), FileBytes(embedded.at(Upper(row.resource))));
    }
    EXPECT_EQ(FolderListing(folder.PathOf("out")), expectedNames);
    EXPECT_EQ(folder.ReadFile("out/Setup.exe"), FileBytes(kSetupProgram));
}

// Without -o the folder is named after the program; an existing file is
// replaced only with -f, and then every file is written again.
TEST_F(HzlPreInstaller, ExtractReplacesExistingFilesOnlyWithForce) {
    RequireWindowsBuild();
    fs::copy_file(kProgram, folder.PathOf("preinstall.exe"));
    ASSERT_EQ(Hzl({"extract", "preinstall.exe"}).exitCode, 0);
    const Bytes readme = folder.ReadFile("preinstall.extracted/Readme.txt").value();
    folder.WriteFile("preinstall.extracted/Readme.txt", TextBytes("changed"));
    fs::remove(folder.PathOf("preinstall.extracted/Setup.exe"));

    const ProcessResult refused = Hzl({"extract", "preinstall.exe"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "hzl: preinstall.exe: output preinstall.extracted/Quorvel.ex_ already exists; use -f to replace it\n");
    EXPECT_EQ(folder.ReadFile("preinstall.extracted/Readme.txt"), TextBytes("changed"));
    EXPECT_FALSE(fs::exists(folder.PathOf("preinstall.extracted/Setup.exe"))) << "written after a refusal";

    const ProcessResult forced = Hzl({"extract", "-f", "preinstall.exe"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(folder.ReadFile("preinstall.extracted/Readme.txt"), readme);
    EXPECT_EQ(folder.ReadFile("preinstall.extracted/Setup.exe"), FileBytes(kSetupProgram));
    EXPECT_EQ(FolderListing(folder.PathOf("")), (std::set<std::string>{"preinstall.exe", "preinstall.extracted"}));
}

// The damaged-setup build carries a Setup.ex_ cut short: test names that row;
// extract writes the rows as the program would and no Setup.exe.
TEST_F(HzlPreInstaller, DamagedSetupIsNamedByTestAndNotExpandedByExtract) {
    RequireWindowsBuild();
    const ProcessResult good = Hzl({"test", kProgram});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(good.out, kProgram + ": ok, 10 containers\n");

    const ProcessResult damaged = Hzl({"test", kDamagedSetupProgram});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_EQ(damaged.err, "hzl: " + kDamagedSetupProgram +
                               ": row Test15 (Setup.ex_): LZH : Unexpected end of compressed data\n"
                               "hzl: " + kDamagedSetupProgram + ": 1 of 10 containers do not decode\n");

    const ProcessResult extracted = Hzl({"extract", "-o", "out", kDamagedSetupProgram});
    EXPECT_EQ(extracted.exitCode, 1);
    EXPECT_NE(extracted.err.find("Setup.exe could not be expanded from row Test15 (Setup.ex_): LZH : "),
              std::string::npos)
        << extracted.err;
    const std::set<std::string> written = FolderListing(folder.PathOf("out"));
    EXPECT_EQ(written.size(), 16u);
    EXPECT_FALSE(written.count("Setup.exe"));
}

// Where `part` lies in `file`, found by its bytes; fails the test when it is not there once.
std::size_t OffsetOf(const Bytes& file, const Bytes& part) {
    const auto found = std::search(file.begin(), file.end(), part.begin(), part.end());
    EXPECT_NE(found, file.end()) << "not in the file";
    EXPECT_EQ(std::search(found + 1, file.end(), part.begin(), part.end()), file.end()) << "in the file twice";
    return static_cast<std::size_t>(found - file.begin());
}

// Single bits flipped all over Setup.ex_'s stream, where the decoder alone lets
// a third of them through: the row's digest catches every one, before anything
// is decoded.
TEST_F(HzlPreInstaller, EveryBitFlippedInTheSetupContainerFailsTest) {
    RequireWindowsBuild();
    const Bytes program = FileBytes(kProgram);
    const Bytes container = FileBytes(EmbeddedFiles(packed.PathOf("")).at("TEST15"));
    const std::size_t stream = OffsetOf(program, container) + 8;
    const std::size_t streamBits = (container.size() - 8) * 8;
    constexpr std::size_t kFlips = 78;
    for (std::size_t i = 0; i < kFlips; ++i) {
        const std::size_t bit = i * streamBits / kFlips + i % 8;
        SCOPED_TRACE("bit " + std::to_string(bit) + " of the stream");
        Bytes damaged = program;
        damaged[stream + bit / 8] ^= static_cast<std::uint8_t>(1u << bit % 8);
        folder.WriteFile("flipped.exe", damaged);
        const ProcessResult tested = Hzl({"test", "flipped.exe"});
        EXPECT_EQ(tested.exitCode, 1);
        EXPECT_TRUE(std::regex_search(tested.err, std::regex("^hzl: flipped.exe: row Test15 \\(Setup\\.ex_\\): its stored "
                                                             "bytes are not those it was built with \\(CRC-32 [0-9A-F]{8}, "
                                                             "the table records [0-9A-F]{8}\\): the file is damaged\n")))
            << tested.err;
    }
}

// One byte changed in a plain row: list shows the file and then names the row,
// test names it, extract names it and writes nothing; each exits with 1.
TEST_F(HzlPreInstaller, ChangedPlainRowFailsListTestAndExtract) {
    RequireWindowsBuild();
    Bytes program = FileBytes(kProgram);
    const Bytes readme = FileBytes(EmbeddedFiles(packed.PathOf("")).at("TEST5"));
    program[OffsetOf(program, readme) + readme.size() / 2] ^= 0x20;
    folder.WriteFile("changed.exe", program);
    const std::string named = "hzl: changed.exe: row Test5 (Readme.txt): its stored bytes are not those it was built with";
    const std::string counted = "hzl: changed.exe: 1 of 16 rows are not as they were built: the file is damaged and "
                                "should be downloaded again\n";

    const ProcessResult listed = Hzl({"list", "changed.exe"});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_NE(listed.out.find("  16 rows, "), std::string::npos) << listed.out;
    for (const ProcessResult& run : {listed, Hzl({"test", "changed.exe"}), Hzl({"extract", "-o", "out", "changed.exe"})}) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.starts_with(named)) << run.err;
        EXPECT_TRUE(run.err.ends_with(counted)) << run.err;
    }
    EXPECT_FALSE(fs::exists(folder.PathOf("out")));
}

// The table records another Setup.exe than Setup.ex_ expands to (its own digest
// made to match): test names the setup row, extract writes the rows but no
// Setup.exe; both exit with 1.
TEST_F(HzlPreInstaller, SetupProgramOtherThanTheTableRecordsFailsTestAndExtract) {
    RequireWindowsBuild();
    Bytes program = FileBytes(kProgram);
    const std::size_t place = OffsetOf(program, TextBytes("HZPT"));
    program[place + 12] ^= 0x01;  // the setup program's digest
    Bytes table(program.begin() + static_cast<std::ptrdiff_t>(place),
                program.begin() + static_cast<std::ptrdiff_t>(place + 1536));
    std::fill(table.begin() + 16, table.begin() + 20, 0);
    const std::uint32_t digest = rtl::Crc32(table.data(), table.size());
    for (int i = 0; i < 4; ++i) program[place + 16 + i] = static_cast<std::uint8_t>(digest >> 8 * i);
    folder.WriteFile("other-setup.exe", program);
    const std::string named = "row Test15 (Setup.ex_): Setup.exe as it expands is not the one it was built with";

    const ProcessResult tested = Hzl({"test", "other-setup.exe"});
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_TRUE(tested.err.starts_with("hzl: other-setup.exe: " + named)) << tested.err;
    EXPECT_TRUE(tested.err.ends_with(": Setup.exe is not as it was built: the file is damaged and should be "
                                     "downloaded again\n"))
        << tested.err;

    const ProcessResult extracted = Hzl({"extract", "-o", "out", "other-setup.exe"});
    EXPECT_EQ(extracted.exitCode, 1);
    EXPECT_NE(extracted.err.find(named), std::string::npos) << extracted.err;
    EXPECT_EQ(FolderListing(folder.PathOf("out")).size(), 16u);
    EXPECT_FALSE(fs::exists(folder.PathOf("out/Setup.exe")));
}

// A pre-installer built here: two rows, one of them the setup program.
BuiltPe SmallPreInstaller(const Bytes& setupProgram, const std::string& tableRows) {
    return BuildPe({{"FILE", "TEST1", 1031, TextBytes("read me\r\n")},
                    {"FILE", "TEST2", 1031, compress_test::PackedContainer(setupProgram)},
                    PayloadTableResource(tableRows),
                    {"#16", "#1", 1033, {}}});
}

const std::string kGoodRows = "Test1\tRead\xE9.txt\tplain\nTest2\tSetup.ex_\tpacked\n";

// Windows-1252 names become UTF-8 names on Linux; version information that
// cannot be read is named, not fatal for list.
TEST_F(HzlPreInstaller, SmallBuiltPreInstallerIsListedExtractedAndTested) {
    const Bytes setupProgram = MixedBytes(50000, 7);
    folder.WriteFile("small.exe", SmallPreInstaller(setupProgram, kGoodRows).bytes);

    const ProcessResult listed = Hzl({"list", "small.exe"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("  Product:   unknown (version information: a block header is cut short)\n"),
              std::string::npos) << listed.out;
    EXPECT_TRUE(std::regex_search(listed.out, std::regex("\n  Test1 +Read\u00E9\\.txt +plain +9\n")))
        << listed.out;
    EXPECT_TRUE(std::regex_search(listed.out, std::regex("\n  Test2 +Setup\\.ex_ +packed +\\d+ +50000 +\\d+\\.\\d%\n")))
        << listed.out;

    const ProcessResult extracted = Hzl({"extract", "-o", "out", "small.exe"});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(FolderListing(folder.PathOf("out")), (std::set<std::string>{"Read\u00E9.txt", "Setup.ex_", "Setup.exe"}));
    EXPECT_EQ(folder.ReadFile("out/Setup.exe"), setupProgram);
    EXPECT_EQ(folder.ReadFile("out/Read\u00E9.txt"), TextBytes("read me\r\n"));

    const ProcessResult tested = Hzl({"test", "small.exe"});
    EXPECT_EQ(tested.exitCode, 0) << tested.err;
    EXPECT_EQ(tested.out, "small.exe: ok, 1 containers\n");

    Bytes signedFile = SmallPreInstaller(setupProgram, kGoodRows).bytes;
    AddCertificateTable(signedFile, 1024);
    folder.WriteFile("signed.exe", signedFile);
    const ProcessResult signedList = Hzl({"list", "signed.exe"});
    EXPECT_EQ(signedList.exitCode, 0) << signedList.err;
    EXPECT_NE(signedList.out.find("  Signature: Authenticode certificate table of 1024 bytes\n"), std::string::npos)
        << signedList.out;
}

// Every target is checked before the first is written: with row 1's file gone
// and row 2's still there, the run refuses and writes nothing at all, not even
// row 1. With -f the old files are replaced by renaming, so a link planted at a
// target is replaced, and what it points to keeps its bytes.
TEST_F(HzlPreInstaller, ExtractChecksEveryTargetFirstAndReplacesLinksWithoutFollowing) {
    const Bytes setupProgram = MixedBytes(20000, 9);
    folder.WriteFile("small.exe", SmallPreInstaller(setupProgram, kGoodRows).bytes);
    ASSERT_EQ(Hzl({"extract", "-o", "out", "small.exe"}).exitCode, 0);
    fs::remove(folder.PathOf("out/Read\u00E9.txt"));
    fs::remove(folder.PathOf("out/Setup.exe"));

    const ProcessResult refused = Hzl({"extract", "-o", "out", "small.exe"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "hzl: small.exe: output out/Setup.ex_ already exists; use -f to replace it\n");
    EXPECT_EQ(FolderListing(folder.PathOf("out")), (std::set<std::string>{"Setup.ex_"}));

    folder.WriteFile("victim.txt", TextBytes("not yours"));
    fs::create_symlink("../victim.txt", folder.PathOf("out/Read\u00E9.txt"));
    fs::create_symlink("../victim.txt", folder.PathOf("out/Setup.exe"));
    const ProcessResult forced = Hzl({"extract", "-f", "-o", "out", "small.exe"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(folder.ReadFile("victim.txt"), TextBytes("not yours"));
    for (const char* name : {"out/Read\u00E9.txt", "out/Setup.exe"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fs::is_symlink(folder.PathOf(name)));
    }
    EXPECT_EQ(folder.ReadFile("out/Read\u00E9.txt"), TextBytes("read me\r\n"));
    EXPECT_EQ(folder.ReadFile("out/Setup.exe"), setupProgram);
    EXPECT_EQ(FolderListing(folder.PathOf("out")), (std::set<std::string>{"Read\u00E9.txt", "Setup.ex_", "Setup.exe"}));
}

// hzl only looks at its input, so other readers (a second hzl, the running
// program) may hold it meanwhile; an opener that shares it with nobody, as the
// expansion opens its files, keeps it out.
TEST_F(HzlPreInstaller, InputThatOtherReadersHoldIsReadAndAnUnsharedOneIsNot) {
    folder.WriteFile("small.exe", SmallPreInstaller(MixedBytes(5000, 3), kGoodRows).bytes);
    const std::string path = folder.PathOf("small.exe");
    const platform::FileHandle reader = platform::FileOpenReadShared(path);
    ASSERT_GT(reader, 0);
    for (const char* command : {"list", "test", "extract"}) {
        const ProcessResult result = Hzl({command, "small.exe"});
        EXPECT_EQ(result.exitCode, 0) << command << ": " << result.err;
    }
    platform::FileClose(reader);

    const platform::FileHandle holder = platform::DefaultFileRoutines().openRead(path.c_str());
    ASSERT_GT(holder, 0);
    const ProcessResult refused = Hzl({"list", "small.exe"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "hzl: small.exe: cannot open for reading\n");
    platform::FileClose(holder);
}

// `bytes` with the first `from` replaced by `to`, a text of the same length.
Bytes Replaced(Bytes bytes, const std::string& from, const std::string& to) {
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    if (at != bytes.end()) std::copy(to.begin(), to.end(), at);
    return bytes;
}

struct HostileCase {
    const char* name;
    Bytes bytes;
    const char* reason;  // what the message says after "hzl: FILE: "
    const char* testReason = nullptr;  // when test, which takes other files for containers, says otherwise
};

std::vector<HostileCase> HostileFiles() {
    const BuiltPe good = SmallPreInstaller(TextBytes("setup"), kGoodRows);
    const std::uint32_t root = good.resourceTableOffset;
    auto patched = [&](std::uint32_t offset, std::uint32_t value) {
        Bytes bytes = good.bytes;
        PutU32(bytes, offset, value);
        return bytes;
    };
    auto withRows = [](const std::string& rows) { return SmallPreInstaller(TextBytes("setup"), rows).bytes; };
    const std::uint32_t readmeEntry = good.dataEntries[0];
    // Row 1's data in a second section that maps the headers: inside the file
    // and inside a section, but not the resource section.
    Bytes inHeaders = good.bytes;
    AddHeaderSection(inHeaders, 0x8000);
    PutU32(inHeaders, readmeEntry, 0x8040);
    // Row 1's data running past the resource section into bytes after it.
    Bytes intoOverlay = good.bytes;
    intoOverlay.resize(intoOverlay.size() + 0x400, 0);
    PutU32(intoOverlay, readmeEntry + 4, 0x200);
    // Row 1's data one byte longer than what its section holds from its start on.
    const auto u32 = [&](std::uint32_t at) {
        return static_cast<std::uint32_t>(good.bytes[at] | good.bytes[at + 1] << 8 | good.bytes[at + 2] << 16 |
                                          good.bytes[at + 3] << 24);
    };
    const std::uint32_t sectionRawSize = u32(SectionTableOffset + 16);
    Bytes oneBytePast = intoOverlay;
    PutU32(oneBytePast, readmeEntry + 4, sectionRawSize - (u32(readmeEntry) - ResourceSectionAddress) + 1);
    // A section name of terminal controls, on a file cut in that section's data.
    Bytes controlName = Replaced(Bytes(good.bytes.begin(), good.bytes.begin() + 700), ".rsrc", "\x1B[2J\x81");
    // A resource named with terminal controls, whose data runs past its section.
    const BuiltPe named = BuildPe({{"FILE", "TEST1", 1031, TextBytes("read me")},
                                   {"FILE", "EVIL\x1B[2J\x07", 1031, TextBytes("evil")},
                                   PayloadTableResource("Test1\tSetup.ex_\tplain\n")});
    Bytes controlResource = named.bytes;
    PutU32(controlResource, named.dataEntries[1] + 4, 0x10000);
    return {
        {"text file", TextBytes("just some text\n"), "not a PE file (no \"MZ\" header)",
         "not a container (no \"!HZL\" signature)"},
        {"cut in the PE header", Bytes(good.bytes.begin(), good.bytes.begin() + 80),
         "truncated headers: the PE header at 0x40 lies past the end of the file"},
        {"cut in the optional header", Bytes(good.bytes.begin(), good.bytes.begin() + 100),
         "truncated headers: the optional header lies past the end of the file"},
        {"cut in the resources", Bytes(good.bytes.begin(), good.bytes.begin() + 700), "truncated file: the data of section \".rsrc\""},
        {"no PE signature", patched(0x3C, 0x10), "not a PE file (no \"PE\" signature at 0x10)"},
        {"no resources", BuildPe({}).bytes, "no resources, so no payload"},
        {"no payload table", BuildPe({{"FILE", "TEST1", 1031, TextBytes("x")}}).bytes,
         "no payload table (resource PAYLOADTABLE of type RT_RCDATA)"},
        // The first type's directory offset pointed back at the root.
        {"loop", patched(root + 16 + 4, 0x80000000u), "loop in the resource directory"},
        {"directory past the end", patched(root + 16 + 4, 0x80001000u),
         "at offset 0x1000 of the resource table lies past the end of the resource section"},
        // The root directory stating 0xFFFF numbered entries.
        {"entries past the end", patched(root + 12, 0xFFFF0000u),
         "the entries of the resource directory at offset 0x10 of the resource table lie past the end of the "
         "resource section"},
        {"wrong header", Replaced(withRows(kGoodRows), "HZL-PAYLOAD 1", "HZL-PAYLOAD 2"),
         "payload table line 1: \"HZL-PAYLOAD 2\" instead of the header \"HZL-PAYLOAD 1\""},
        {"two fields", withRows("Test1\tReadme.txt\n"), "payload table line 2: 2 fields instead of 3"},
        {"unknown stored word", withRows("Test1\tReadme.txt\tzipped\n"),
         "payload table line 2: the third field is packed or plain, not \"zipped\""},
        {"duplicate file name", withRows("Test1\tSetup.ex_\tplain\nTest2\tSETUP.EX_\tpacked\n"),
         "payload table line 3: the file name \"SETUP.EX_\" has a row already"},
        {"missing resource", withRows("Test1\tReadme.txt\tplain\nTest9\tSetup.ex_\tpacked\n"),
         "the payload table names the resource \"Test9\" (for \"Setup.ex_\"), which the file does not carry"},
        {"four fields", withRows("Test1\tReadme.txt\tplain\t\nTest2\tSetup.ex_\tpacked\n"),
         "payload table line 2: 4 fields instead of 3"},
        {"data in another section", inHeaders,
         "the data of resource FILE/TEST1 at address 0x8040 lies outside the resource section \".rsrc\""},
        {"data past its section", intoOverlay, "(512 bytes) runs past the end of the resource section \".rsrc\""},
        {"data one byte past its section", oneBytePast, "runs past the end of the resource section \".rsrc\""},
        {"controls in a section name", controlName, "truncated file: the data of section \"\\x1B[2J\\x81\" ("},
        {"controls in a resource name", controlResource, "the data of resource FILE/EVIL\\x1B[2J\\x07 at address"},
        // The program has nothing to expand, or would expand over a row's file.
        {"no setup row", withRows("Test1\tReadme.txt\tplain\nTest2\tOther.ex_\tpacked\n"),
         "the payload table has no row Setup.ex_, so there is no setup program to expand"},
        {"a row for Setup.exe", withRows("Test1\tSetup.exe\tplain\nTest2\tSetup.ex_\tpacked\n"),
         "the payload table names Setup.exe, which Setup.ex_ expands to"},
    };
}

TEST_F(HzlPreInstaller, HostileFilesAreNamedAndWriteNothing) {
    for (const HostileCase& c : HostileFiles()) {
        SCOPED_TRACE(c.name);
        folder.WriteFile("hostile.exe", c.bytes);
        const std::set<std::string> before = FolderListing(folder.PathOf(""));
        for (const std::string command : {"list", "extract", "test"}) {
            SCOPED_TRACE(command);
            const ProcessResult result = Hzl({command, "hostile.exe"});
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err.rfind(std::string("hzl: hostile.exe: "), 0), 0u) << result.err;
            const char* const reason = command == "test" && c.testReason != nullptr ? c.testReason : c.reason;
            EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
            EXPECT_TRUE(std::none_of(result.err.begin(), result.err.end(),
                                     [](char byte) { return static_cast<unsigned char>(byte) < 0x20 && byte != '\n'; }))
                << "a control character reaches the terminal: " << result.err;
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(FolderListing(folder.PathOf("")), before);
        }
    }
}

// File names that would lead out of the output folder, or that Windows cannot
// create: extract refuses the table before it creates anything.
TEST_F(HzlPreInstaller, FileNamesThatLeaveTheFolderAreRefused) {
    const struct {
        const char* fileName;
        const char* fault;
    } cases[] = {
        {"..\\evil", "has a folder part"},     {"../evil", "has a folder part"},
        {"/etc/x", "has a folder part"},        {"C:x", "has a drive or stream part"},
        {"..", "names a folder, not a file"},   {"NUL", "is the name of a Windows device"},
        {"com1.txt", "is the name of a Windows device"}, {"a|b", "holds a character Windows forbids"},
        {"tab\x01name", "holds a control character"},     {"trailing.", "ends with a dot or a blank"},
        {"a\\b", "has a folder part"},                  {"file.txt:stream", "has a drive or stream part"},
        {"CONIN$.ab", "is the name of a Windows device"},  {"COM\xB9.abcd", "is the name of a Windows device"},
    };
    fs::create_directory(folder.PathOf("inner"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        folder.WriteFile("inner/hostile.exe",
                         SmallPreInstaller(TextBytes("setup"), std::string("Test1\t") + c.fileName +
                                                                   "\tplain\nTest2\tSetup.ex_\tpacked\n")
                             .bytes);
        const ProcessResult result = Hzl({"extract", "-o", "inner/out", "inner/hostile.exe"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("payload table line 2: the file name"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.fault), std::string::npos) << result.err;
        EXPECT_EQ(FolderListing(folder.PathOf("")), (std::set<std::string>{"inner"}));
        EXPECT_EQ(FolderListing(folder.PathOf("inner")), (std::set<std::string>{"hostile.exe"}));
    }
    EXPECT_FALSE(fs::exists("/etc/x"));
}

}  // namespace
}  // namespace hzl_test
