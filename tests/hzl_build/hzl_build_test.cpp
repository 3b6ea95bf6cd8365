// hzl build of the sample payload: what it writes is read back through src/pe and
// compared with the program the CMake build links from the same payload, and two
// builds agree to the byte; hzl manifest writes what that build compiles in.

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "build_fixture.h"
#include "pe/pe_image.h"
#include "test_files.h"

namespace hzl_build_test {
namespace {

namespace fs = std::filesystem;

pe::PeImage ReadImage(const std::string& path) { return pe::ReadPeImage(path); }

Bytes ResourceData(const pe::PeImage& image, const pe::PeResource& resource) {
    return pe::ReadBytes(image, resource.fileOffset, resource.size);
}

// The file offsets of the header fields a new resource section changes: the
// checksum, the resource directory's size, the section's virtual and raw sizes.
std::set<std::uint64_t> ResourceSizeFields(const pe::PeImage& image, const Bytes& file) {
    const std::uint64_t optional = image.checkSumOffset - 64;
    const std::uint64_t peHeader = optional - 24;
    const std::uint64_t sectionTable = optional + (file[peHeader + 20] | file[peHeader + 21] << 8);
    std::set<std::uint64_t> offsets;
    const auto add = [&](std::uint64_t at) {
        for (int i = 0; i < 4; ++i) offsets.insert(at + i);
    };
    add(image.checkSumOffset);
    add(optional + 96 + 8 * 2 + 4);
    for (std::size_t i = 0; i < image.sections.size(); ++i)
        if (image.sections[i].name == ".rsrc") {
            add(sectionTable + 40 * i + 8);
            add(sectionTable + 40 * i + 16);
        }
    return offsets;
}

// The build keeps every resource the linker wrote, in the same order and with the
// same bytes, and every other byte but the section's sizes and the checksum; the
// linker leaves 16 zero bytes more at the end of the resources when it merges two
// resource objects, which the rebuilt section does not carry.
TEST_F(BuildTest, SampleIsTheLinkedProgramButForTheResourceSectionSize) {
    const hzl_test::ProcessResult built = BuildSample("Vendra.exe");
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const pe::PeImage output = ReadImage(PathOf("Vendra.exe"));
    const pe::PeImage linked = ReadImage(kSampleProgram);

    ASSERT_EQ(output.resources.size(), linked.resources.size());
    for (std::size_t i = 0; i < output.resources.size(); ++i) {
        SCOPED_TRACE(linked.resources[i].type + "/" + linked.resources[i].name);
        EXPECT_EQ(output.resources[i].type, linked.resources[i].type);
        EXPECT_EQ(output.resources[i].name, linked.resources[i].name);
        EXPECT_EQ(output.resources[i].language, linked.resources[i].language);
        EXPECT_EQ(ResourceData(output, output.resources[i]), ResourceData(linked, linked.resources[i]));
    }
    EXPECT_EQ(output.checkSum, pe::ComputeCheckSum(output));
    EXPECT_FALSE(output.IsSigned());

    const Bytes ours = hzl_test::FileBytes(PathOf("Vendra.exe"));
    const Bytes theirs = hzl_test::FileBytes(kSampleProgram);
    ASSERT_EQ(ours.size(), theirs.size());
    const std::set<std::uint64_t> allowed = ResourceSizeFields(linked, theirs);
    for (std::uint64_t i = 0; i < ours.size(); ++i) {
        if (ours[i] != theirs[i]) {
            EXPECT_TRUE(allowed.contains(i)) << "byte " << i << " differs";
        }
    }
}

// Two builds in different folders, with different job counts and a cache or
// none, write the same bytes; the summary names every row.
TEST_F(BuildTest, BuildsAreByteIdentical) {
    fs::create_directories(PathOf("one"));
    fs::create_directories(PathOf("two/deeper"));
    const hzl_test::ProcessResult first = BuildSample("one/Vendra.exe", {"-j", "1"});
    const hzl_test::ProcessResult second = BuildSample("two/deeper/Vendra.exe", {"-j8", "--cache", "cache"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(Read("one/Vendra.exe"), Read("two/deeper/Vendra.exe"));
    for (int row = 1; row <= 16; ++row)
        EXPECT_NE(first.out.find("\nTest" + std::to_string(row) + " "), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("written: one/Vendra.exe"), std::string::npos) << first.out;
}

// The table rows and the payload table resource the stub's source build compiles
// in; a second run with the same manifest leaves both files as they were.
TEST_F(BuildTest, ManifestWritesTheTablesOnlyWhenTheyChange) {
    const hzl_test::ProcessResult written = Hzl({"manifest", SAMPLE_MANIFEST, "--table", "table.inc",
                                                 "--payload-table", "table.rc"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    const Bytes tableBytes = Read("table.inc");
    const std::string table(tableBytes.begin(), tableBytes.end());
    EXPECT_NE(table.find("\n{\"Test1\", \"Quorvel.ex_\"},\n"), std::string::npos) << table;
    EXPECT_NE(table.find("\n{\"Test16\", \"Setup.lst\"},\n"), std::string::npos) << table;
    const Bytes resource = Read("table.rc");
    const std::string script(resource.begin(), resource.end());
    EXPECT_TRUE(script.starts_with("PAYLOADTABLE RCDATA\nLANGUAGE 0x07, 0x01\nBEGIN\n  \"HZL-PAYLOAD 1\\n\",\n")) << script;
    EXPECT_NE(script.find("\"Test15\\tSetup.ex_\\tpacked\\n\""), std::string::npos) << script;

    const auto before = fs::last_write_time(PathOf("table.inc"));
    fs::last_write_time(PathOf("table.inc"), before - std::chrono::hours(1));
    const auto aged = fs::last_write_time(PathOf("table.inc"));
    ASSERT_EQ(Hzl({"manifest", SAMPLE_MANIFEST, "--table", "table.inc"}).exitCode, 0);
    EXPECT_EQ(fs::last_write_time(PathOf("table.inc")), aged);
}

}  // namespace
}  // namespace hzl_build_test
