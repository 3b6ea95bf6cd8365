// hzl build of the sample payload: what it writes is read back through src/pe and
// compared with the program the CMake build links from the same payload, and two
// builds agree to the byte; hzl manifest writes what that build compiles in.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "build_fixture.h"
#include "pe/pe_image.h"
#include "pe/table_place.h"
#include "pe/version_info.h"
#include "preinstall/payload_table.h"
#include "runtime/crc32.h"
#include "test_files.h"

namespace hzl_build_test {
namespace {

namespace fs = std::filesystem;

// The summary's line "LABEL NAME ... SIZE": [1] the name, [2] the size.
std::smatch SummaryLine(const std::string& summary, const std::string& label) {
    std::smatch line;
    std::regex_search(summary, line, std::regex("\n" + label + " (\\S+) +([0-9]+)\n"));
    return line;
}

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
// same bytes (the output named as the tree's program, which the version
// information names), and every other byte but the section's sizes and the checksum; the
// linker leaves 16 zero bytes more at the end of the resources when it merges two
// resource objects, which the rebuilt section does not carry.
TEST_F(BuildTest, SampleIsTheLinkedProgramButForTheResourceSectionSize) {
    const hzl_test::ProcessResult built = BuildSample("preinstall.exe");
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const pe::PeImage output = ReadImage(PathOf("preinstall.exe"));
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

    const Bytes ours = hzl_test::FileBytes(PathOf("preinstall.exe"));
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
    // The sizes below the rows are the files' own.
    const std::smatch stub = SummaryLine(first.out, "stub");
    const std::smatch total = SummaryLine(first.out, "total");
    ASSERT_FALSE(stub.empty() || total.empty()) << first.out;
    EXPECT_EQ(stub[1], fs::path(kStub).filename().string()) << first.out;
    EXPECT_EQ(std::stoull(stub[2]), fs::file_size(kStub)) << first.out;
    EXPECT_EQ(total[1], "Vendra.exe") << first.out;
    EXPECT_EQ(std::stoull(total[2]), fs::file_size(PathOf("one/Vendra.exe"))) << first.out;
}

// On a terminal, past the delay (here none), a build shows the source being
// packed and the bytes done of all on one line, packing in this process (-j1)
// or in children (-j2), up to all of them; -q and a pipe show nothing.
TEST_F(BuildTest, ProgressOnATerminal) {
    const hzl_test::Environment noDelay = {{"HZL_PROGRESS_AFTER", "0"}};
    const std::vector<std::string> build = {HZL_EXECUTABLE, "build", SAMPLE_MANIFEST, "--payload-dir", kPayloadDir,
                                            "--stub", kStub, "-o", "shown.exe", "-f"};
    const std::regex finished("\rhzl: packing [^\r]+: ([0-9]+\\.[0-9]) of \\1 MiB\r");
    for (const char* jobs : {"-j1", "-j2"}) {
        SCOPED_TRACE(jobs);
        std::vector<std::string> arguments = build;
        arguments.push_back(jobs);
        const hzl_test::ProcessResult shown = hzl_test::RunProcessOnTerminal(arguments, PathOf(""), noDelay);
        ASSERT_EQ(shown.exitCode, 0) << shown.out;
        EXPECT_NE(shown.out.find("\rhzl: packing "), std::string::npos) << shown.out;
        EXPECT_TRUE(std::regex_search(shown.out, finished)) << shown.out;
        EXPECT_NE(shown.out.find("written: shown.exe"), std::string::npos) << shown.out;

        arguments.push_back("-q");
        const hzl_test::ProcessResult quiet = hzl_test::RunProcessOnTerminal(arguments, PathOf(""), noDelay);
        ASSERT_EQ(quiet.exitCode, 0) << quiet.out;
        EXPECT_EQ(quiet.out.find("\rhzl: "), std::string::npos) << quiet.out;
    }
    const hzl_test::ProcessResult piped = hzl_test::RunProcess(build, PathOf(""), noDelay);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
}

// The bytes of the table's place, with the digests of the stored files, and the
// payload table resource that a program built with its table compiles in; a
// second run with the same manifest leaves both files as they were.
TEST_F(BuildTest, ManifestWritesTheTablesOnlyWhenTheyChange) {
    fs::create_directory(PathOf("stored"));
    const auto digestOf = [](const std::string& name) { return rtl::Crc32(name.data(), name.size()); };
    for (const char* name : {"Quorvel.ex_", "Vigil.ex_", "Quorvel.ch_", "HintList.tx_", "Readme.txt", "Chime.wav",
                             "Terms.txt", "Scan32.dl_", "HolidayD.da_", "HolidayA.da_", "HolidayCH.da_", "Quotes.da_",
                             "TripPrep.chkl", "GearList.chkl", "Setup.ex_", "Setup.lst", "Setup.exe"})
        Write("stored/" + std::string(name), name);
    EXPECT_EQ(Hzl({"manifest", SAMPLE_MANIFEST, "--table", "table.inc"}).exitCode, 2) << "a table without digests";
    const hzl_test::ProcessResult written = Hzl({"manifest", SAMPLE_MANIFEST, "--table", "table.inc", "--stored",
                                                 "stored", "--payload-table", "table.rc"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    const Bytes tableBytes = Read("table.inc");
    const std::string table(tableBytes.begin(), tableBytes.end());
    ASSERT_TRUE(table.starts_with("// Generated from ")) << table;
    std::vector<std::uint8_t> place;
    std::istringstream numbers(table.substr(table.find('\n') + 1));
    for (unsigned value = 0; numbers >> value; numbers.ignore(1)) place.push_back(static_cast<std::uint8_t>(value));
    const preinstall::PayloadTable read(place);
    ASSERT_EQ(read.RowCount(), 16u);
    EXPECT_EQ(read.Row(0).ResourceName, std::string("Test1"));
    EXPECT_EQ(read.Row(0).FileName, std::string("Quorvel.ex_"));
    EXPECT_EQ(read.Row(15).FileName, std::string("Setup.lst"));
    for (std::uint32_t i = 0; i < read.RowCount(); ++i) EXPECT_EQ(read.Row(i).Digest, digestOf(read.Row(i).FileName));
    EXPECT_EQ(read.SetupDigest(), digestOf("Setup.exe"));
    const Bytes resource = Read("table.rc");
    const std::string script(resource.begin(), resource.end());
    EXPECT_TRUE(script.starts_with("PAYLOADTABLE RCDATA\nLANGUAGE 0x07, 0x01\nBEGIN\n  \"HZL-PAYLOAD 1\\n\",\n")) << script;
    EXPECT_NE(script.find("\"Test15\\tSetup.ex_\\tpacked\\n\""), std::string::npos) << script;

    const auto before = fs::last_write_time(PathOf("table.inc"));
    fs::last_write_time(PathOf("table.inc"), before - std::chrono::hours(1));
    const auto aged = fs::last_write_time(PathOf("table.inc"));
    ASSERT_EQ(Hzl({"manifest", SAMPLE_MANIFEST, "--table", "table.inc", "--stored", "stored"}).exitCode, 0);
    EXPECT_EQ(fs::last_write_time(PathOf("table.inc")), aged);
}

// The files of a folder with their times of last change.
std::map<std::string, fs::file_time_type> Stamps(const std::string& folder) {
    std::map<std::string, fs::file_time_type> stamps;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        stamps[entry.path().filename().string()] = entry.last_write_time();
    return stamps;
}

// The containers in a cache folder, by name, each with the unpacked size its
// header states; beside each lies the record of its digest.
std::map<std::string, std::uint32_t> CachedContainers(const std::string& folder) {
    std::map<std::string, std::uint32_t> containers;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".hz_")) continue;
        const Bytes bytes = hzl_test::FileBytes(entry.path().string());
        containers[name] = bytes.size() < 8 ? 0 : bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24;
    }
    return containers;
}

class CacheTest : public BuildTest {
public:
    void SetUp() override {
        BuildTest::SetUp();
        if (!IsSkipped()) MakePayloadFolder(false);
    }

    // hzl build of the copied payload into OUTPUT-FOLDER/Vendra.exe; expects success.
    // Each build in a folder of its own under the same file name, which the
    // program's version names.
    hzl_test::ProcessResult Build(const std::string& outputFolder, std::vector<std::string> extra) const {
        fs::create_directories(PathOf(outputFolder));
        std::vector<std::string> arguments = {"build", SAMPLE_MANIFEST, "--payload-dir", "payload", "--stub", kStub,
                                              "-o", outputFolder + "/Vendra.exe"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const hzl_test::ProcessResult run = Hzl(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run;
    }
};

// With a cache a rebuild packs only the source that changed: one new container,
// the others left as they were (not written again), and the program is the one
// a build without the cache makes. A damaged container in the cache is not
// taken; it is packed anew.
TEST_F(CacheTest, CacheKeepsWhatDidNotChange) {
    Build("cold", {"--cache", "cache"});
    const auto cold = Stamps(PathOf("cache"));
    EXPECT_EQ(cold.size(), 20u);  // one container per packed row, and its record
    EXPECT_EQ(CachedContainers(PathOf("cache")).size(), 10u);
    for (auto& [name, stamp] : cold) fs::last_write_time(PathOf("cache/" + name), stamp - std::chrono::hours(1));
    const auto aged = Stamps(PathOf("cache"));
    // Nothing changed: nothing is packed, whatever the jobs.
    Build("hot", {"--cache", "cache", "-j", "2"});
    EXPECT_EQ(Read("hot/Vendra.exe"), Read("cold/Vendra.exe"));
    EXPECT_EQ(Stamps(PathOf("cache")), aged);

    std::ofstream(PathOf("payload/Quotes.dat"), std::ios::app) << "One more saying.\n";
    Build("warm", {"--cache", "cache"});
    const auto warm = Stamps(PathOf("cache"));
    EXPECT_EQ(warm.size(), 22u);
    std::size_t kept = 0;
    for (const auto& [name, stamp] : aged) kept += warm.contains(name) && warm.at(name) == stamp ? 1 : 0;
    EXPECT_EQ(kept, 20u);
    Build("uncached", {});
    EXPECT_EQ(Read("warm/Vendra.exe"), Read("uncached/Vendra.exe"));
    EXPECT_NE(Read("warm/Vendra.exe"), Read("cold/Vendra.exe"));

    for (const auto& [name, size] : CachedContainers(PathOf("cache"))) {
        std::ofstream damaged(PathOf("cache/" + name), std::ios::binary | std::ios::trunc);
        damaged << "!HZL";
    }
    Build("again", {"--cache", "cache"});
    EXPECT_EQ(Read("again/Vendra.exe"), Read("uncached/Vendra.exe"));
}

// A container in the cache that is not the one made for its name is not handed
// out: the build says so, packs the source again and writes what a build
// without the cache writes. Setup.exe's container is replaced by that of
// another program of the same size (its record left), or by one whose header
// states another size (its record rewritten to match).
TEST_F(CacheTest, PoisonedCacheIsRepairedNotUsed) {
    Build("uncached", {});
    Bytes other = hzl_test::FileBytes(PathOf("payload/Setup.exe"));
    other[other.size() / 2] ^= 0xFF;
    folder.WriteFile("other.exe", other);
    ASSERT_EQ(Hzl({"pack", "-l", "9", "-o", "other.hz_", "other.exe"}).exitCode, 0);
    Bytes otherSize = hzl_test::FileBytes(PathOf("other.hz_"));
    otherSize[4] ^= 0x01;

    const struct {
        const char* name;
        Bytes container;
        bool recordRewritten;
        std::string message;
    } poisons[] = {
        {"another program of the same size", hzl_test::FileBytes(PathOf("other.hz_")), false,
         "not taken from the cache, its bytes differ from the digest recorded when it was made; packing " +
             PathOf("payload/Setup.exe") + " again\n"},
        {"a header stating another size", otherSize, true,
         "not taken from the cache, its header states " + std::to_string(other.size() ^ 1) +
             " bytes, the source has " + std::to_string(other.size()) + "; packing " +
             PathOf("payload/Setup.exe") + " again\n"},
    };
    for (const auto& poison : poisons) {
        SCOPED_TRACE(poison.name);
        fs::remove_all(PathOf("cache"));
        Build("cold", {"-f", "--cache", "cache"});
        std::string setup;
        for (const auto& [name, size] : CachedContainers(PathOf("cache")))
            if (size == other.size()) setup = name;
        ASSERT_FALSE(setup.empty());
        folder.WriteFile("cache/" + setup, poison.container);
        if (poison.recordRewritten) {
            ASSERT_EQ(hzl_test::RunProcess({"sh", "-c", "sha256sum < cache/" + setup + " | cut -c1-64 > cache/" + setup +
                                                            ".sha256"},
                                           PathOf(""))
                          .exitCode,
                      0);
        }
        const hzl_test::ProcessResult repaired = Build("repaired", {"-f", "--cache", "cache"});
        EXPECT_EQ(repaired.err, "hzl: " + PathOf("cache/" + setup) + ": " + poison.message);
        EXPECT_EQ(Read("repaired/Vendra.exe"), Read("uncached/Vendra.exe"));
        const hzl_test::ProcessResult again = Build("again", {"-f", "--cache", "cache"});
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(Read("again/Vendra.exe"), Read("uncached/Vendra.exe"));
    }
}

// A cache whose record was rewritten to match a container of another program
// of the same size hands that container out; the build proves what Setup.ex_
// expands to before it records its digest, so the product is never written.
TEST_F(CacheTest, SetupContainerThatDoesNotExpandToItsSourceIsNeverShipped) {
    Bytes other = hzl_test::FileBytes(PathOf("payload/Setup.exe"));
    other[other.size() / 2] ^= 0xFF;
    folder.WriteFile("other.exe", other);
    ASSERT_EQ(Hzl({"pack", "-l", "9", "-o", "other.hz_", "other.exe"}).exitCode, 0);
    Build("cold", {"--cache", "cache"});
    std::string setup;
    for (const auto& [name, size] : CachedContainers(PathOf("cache")))
        if (size == other.size()) setup = name;
    ASSERT_FALSE(setup.empty());
    folder.WriteFile("cache/" + setup, hzl_test::FileBytes(PathOf("other.hz_")));
    ASSERT_EQ(hzl_test::RunProcess({"sh", "-c", "sha256sum < cache/" + setup + " | cut -c1-64 > cache/" + setup + ".sha256"},
                                   PathOf(""))
                  .exitCode,
              0);

    const hzl_test::ProcessResult refused = Hzl({"build", SAMPLE_MANIFEST, "--payload-dir", "payload", "--stub", kStub,
                                                 "-o", "Vendra.exe", "--cache", "cache"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find(": " + PathOf("cache/" + setup) + " does not expand to its source " +
                               PathOf("payload/Setup.exe") + "\n"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(PathOf("Vendra.exe")));
}

// The level is part of a container's name: a build at another level takes
// nothing from the cache and writes a container of its own for every row.
TEST_F(CacheTest, AnotherLevelGivesOtherContainers) {
    Build("nine", {"--cache", "cache"});
    const auto nine = CachedContainers(PathOf("cache"));
    Build("one", {"--cache", "cache", "-l", "1"});
    const auto both = CachedContainers(PathOf("cache"));
    EXPECT_EQ(nine.size(), 10u);
    EXPECT_EQ(both.size(), 20u);
    Build("uncached-one", {"-l", "1"});
    EXPECT_EQ(Read("one/Vendra.exe"), Read("uncached-one/Vendra.exe"));
    EXPECT_NE(Read("one/Vendra.exe"), Read("nine/Vendra.exe"));
}

// An .ico file of `images`, each with its directory entry of `width` pixels.
Bytes IconFile(const std::vector<Bytes>& images) {
    Bytes file = {0, 0, 1, 0, static_cast<std::uint8_t>(images.size()), 0};
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto size = static_cast<std::uint32_t>(images[i].size());
        const Bytes entry = {static_cast<std::uint8_t>(16 * (i + 1)), static_cast<std::uint8_t>(16 * (i + 1)), 0, 0, 1, 0,
                             32, 0, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8), 0, 0,
                             static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8), 0, 0};
        file.insert(file.end(), entry.begin(), entry.end());
        offset += size;
    }
    for (const Bytes& image : images) file.insert(file.end(), image.begin(), image.end());
    return file;
}

// --version sets the fixed and the string versions and leaves the other strings;
// --icon adds the icon group with its images, numbered from 1.
TEST_F(BuildTest, VersionAndIconAreWritten) {
    const Bytes small = hzl_test::NoiseBytes(300, 7), large = hzl_test::NoiseBytes(1100, 8);
    folder.WriteFile("product.ico", IconFile({small, large}));
    const hzl_test::ProcessResult built = BuildSample("Vendra.exe", {"--version", "2.30.400.65535", "--icon", "product.ico"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const pe::PeImage image = ReadImage(PathOf("Vendra.exe"));

    pe::VersionInfo info;
    ASSERT_TRUE(pe::ReadVersionInfo(image, info));
    const std::array<std::uint16_t, 4> expected = {2, 30, 400, 65535};
    EXPECT_EQ(info.fileVersion, expected);
    EXPECT_EQ(info.productNumbers, expected);
    EXPECT_EQ(info.productVersion, "2.30.400.65535");
    EXPECT_EQ(info.productName, "Vendra");
    EXPECT_EQ(image.checkSum, pe::ComputeCheckSum(image));

    const pe::PeResource* group = pe::FindResource(image, "#14", "#1");
    const pe::PeResource* first = pe::FindResource(image, "#3", "#1");
    const pe::PeResource* second = pe::FindResource(image, "#3", "#2");
    ASSERT_NE(group, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ResourceData(image, *first), small);
    EXPECT_EQ(ResourceData(image, *second), large);
    const Bytes directory = ResourceData(image, *group);
    ASSERT_EQ(directory.size(), 6u + 2 * 14);
    EXPECT_EQ(directory[4], 2);                           // two images
    EXPECT_EQ(directory[6 + 12] | directory[6 + 13] << 8, 1);  // the first image's resource number
    EXPECT_EQ(directory[20 + 12] | directory[20 + 13] << 8, 2);
    EXPECT_EQ(directory[20], 32);                         // the second image's width, as the file states it
}

// The value of `key` in the version information's string table, read as the
// UTF-16 text that follows the key's terminating zero and padding.
std::string VersionString(const pe::PeImage& image, const std::string& key) {
    const pe::PeResource* version = pe::FindResource(image, pe::VersionResourceType, "#1");
    if (version == nullptr) return "(no version information)";
    const Bytes bytes = ResourceData(image, *version);
    Bytes wanted;
    for (const char c : key) wanted.insert(wanted.end(), {static_cast<std::uint8_t>(c), 0});
    wanted.insert(wanted.end(), {0, 0});
    const auto found = std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end());
    if (found == bytes.end()) return "(no " + key + ")";
    std::size_t at = static_cast<std::size_t>(found - bytes.begin()) + wanted.size();
    at = (at + 3) & ~std::size_t{3};
    std::string value;
    for (; at + 1 < bytes.size() && (bytes[at] | bytes[at + 1]) != 0; at += 2) value += static_cast<char>(bytes[at]);
    return value;
}

// The product line names the staging folder's product in the program's table and
// the product, its maker and the file in the version information; without a
// company line the product is its maker. Any names build on the one stub.
TEST_F(BuildTest, TheManifestsProductNamesTheProgram) {
    const struct {
        const char* lines;
        const char* output;
        const char* company;
    } cases[] = {{"product \"Orvane Desk\"\ncompany \"Orvane & Co\"\n", "Orvane.exe", "Orvane & Co"},
                 {"product \"Orvane Desk\"\n", "Desk.exe", "Orvane Desk"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        Write("product.manifest", std::string(c.lines) + "Intro \"Read Me.txt\" plain Readme.txt\n"
                                                           "Kick Setup.ex_ packed Setup.exe\n");
        const hzl_test::ProcessResult built =
            Hzl({"build", "product.manifest", "--payload-dir", kPayloadDir, "--stub", kStub, "-o", c.output});
        ASSERT_EQ(built.exitCode, 0) << built.err;
        const pe::PeImage image = ReadImage(PathOf(c.output));
        const pe::PlacedTable table = pe::ReadPlacedTable(image);
        EXPECT_EQ(table.productName, "Orvane Desk");
        ASSERT_EQ(table.rows.size(), 2u);
        EXPECT_EQ(table.rows[0].fileName, "Read Me.txt");
        EXPECT_EQ(table.rows[1].resourceName, "Kick");
        EXPECT_EQ(VersionString(image, "CompanyName"), c.company);
        EXPECT_EQ(VersionString(image, "ProductName"), "Orvane Desk");
        EXPECT_EQ(VersionString(image, "FileDescription"), "Orvane Desk pre-installer");
        EXPECT_EQ(VersionString(image, "OriginalFilename"), c.output);
    }
}

// hzl list and hzl info on a stub say that it is one and which table it
// carries: none in the shipped stub; in a copy with a table written into its
// place (and no payload), that table's product and rows.
TEST_F(BuildTest, ListAndInfoSayWhichTableAStubCarries) {
    const std::string shipped = PREINSTALL_WIN32_BIN_DIR "/preinstall-stub.exe";
    Bytes withTable = hzl_test::FileBytes(shipped);
    const pe::TablePlace place = pe::FindTablePlace(pe::ReadPeImage(shipped));
    const Bytes table = pe::EncodeTable({"Orvane Desk", {{"Intro", "Read Me.txt"}, {"Kick", "Setup.ex_"}}});
    std::copy(table.begin(), table.end(), withTable.begin() + static_cast<std::ptrdiff_t>(place.fileOffset));
    folder.WriteFile("with-table.exe", withTable);
    const struct {
        std::string file;
        std::string said;
    } cases[] = {{shipped, shipped + ": a pre-installer stub, which hzl build makes pre-installers from\n"
                                     "  Payload table: empty\n"},
                 {"with-table.exe", "with-table.exe: a pre-installer stub, which hzl build makes pre-installers from\n"
                                    "  Payload table: product Orvane Desk, 2 rows\n"
                                    "  Intro  Read Me.txt\n  Kick  Setup.ex_\n"}};
    for (const auto& c : cases) {
        for (const char* command : {"list", "info"}) {
            SCOPED_TRACE(std::string(command) + " " + c.file);
            const hzl_test::ProcessResult said = Hzl({command, c.file});
            EXPECT_EQ(said.exitCode, 0) << said.err;
            EXPECT_EQ(said.out, c.said);
        }
    }
}

// The tools take the verdict the program would: a built program whose own table
// names other files than its PAYLOADTABLE resource (a row changed, a row more)
// is refused by list, test and extract, naming the first row that differs.
TEST_F(BuildTest, ToolsRefuseAProgramWhoseOwnTableDiffersFromItsPayloadTable) {
    const hzl_test::ProcessResult built = BuildSample("Vendra.exe");
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const pe::PeImage image = ReadImage(PathOf("Vendra.exe"));
    const pe::TablePlace place = pe::FindTablePlace(image);
    const pe::PlacedTable own = pe::ReadPlacedTable(image);
    const struct {
        const char* what;
        void (*change)(pe::PlacedTable& table);
        const char* said;
    } cases[] = {
        {"a file renamed", [](pe::PlacedTable& t) { t.rows[4].fileName = "Other.txt"; },
         "row 5 of the program's own payload table is Test5 Other.txt, of its PAYLOADTABLE resource Test5 Readme.txt"},
        {"a row more", [](pe::PlacedTable& t) { t.rows.push_back({"Test17", "More.txt"}); },
         "row 17 of the program's own payload table is Test17 More.txt, of its PAYLOADTABLE resource none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pe::PlacedTable table = own;
        c.change(table);
        Bytes file = Read("Vendra.exe");
        const Bytes bytes = pe::EncodeTable(table);
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(place.fileOffset));
        folder.WriteFile("changed.exe", file);
        for (const char* command : {"list", "test", "extract"}) {
            const hzl_test::ProcessResult said = Hzl({command, "changed.exe"});
            EXPECT_EQ(said.exitCode, 1) << command;
            EXPECT_NE(said.err.find(c.said), std::string::npos) << command << ": " << said.err;
        }
    }
}

}  // namespace
}  // namespace hzl_build_test
