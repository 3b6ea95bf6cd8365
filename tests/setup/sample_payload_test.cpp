// The sample payload's sources: the data files keep their documented formats
// (every holiday rule parses, every region is declared), Setup.lst installs each
// product file of the payload exactly once, and the chime generator writes a
// valid, decaying 0.4 s PCM sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "scratch_folder.h"
#include "setup_list.h"

namespace {

// A file that cannot be opened gives an empty string and no error; the holiday test notices that
// by its count of holidays. Binary mode keeps the bytes as they are, which the chime's sizes and
// offsets depend on.
std::string ContentOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string DataFile(const std::string& name) { return ContentOf(PAYLOAD_SOURCES "/data/" + name); }

// The lines that are neither comments nor empty, with their section ("" before the first).
std::vector<std::pair<std::string, std::string>> DataLines(const std::string& text) {
    // Lines are cut at '\n' only. A '\r' would stay at the end of the last field and make
    // comparisons such as the one with "public" fail, so the data files need plain '\n' line ends.
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(text);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.front() == '#') continue;
        // The section keeps its brackets, so callers compare with "[Regions]" and not "Regions".
        if (line.front() == '[') section = line;
        else lines.emplace_back(section, line);
    }
    return lines;
}

std::vector<std::string> Fields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    // getline() gives no field for the nothing that follows a final separator: "a|" would yield
    // only "a". The empty field is added here, so the count is always one more than the number of
    // separators, except for an empty line, which has no fields.
    if (!line.empty() && line.back() == separator) fields.emplace_back();
    return fields;
}

TEST(SamplePayload, EveryHolidayHasADocumentedRuleDeclaredRegionsAndAKind) {
    // Month and day, two digits each, such as 12-25. It serves as a rule by itself and as both
    // ends of a range.
    const std::string date = R"((0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01]))";
    // Three forms of rule: a fixed date, a distance in days from Easter such as Easter+39, or a
    // weekday within a range such as "Wed 11-16..11-22". regex_match needs the whole field to fit,
    // so the alternatives carry no anchors.
    const std::regex rule(date + "|Easter[+-]\\d+|(Mon|Tue|Wed|Thu|Fri|Sat|Sun) " + date + "\\.\\." + date);
    for (const char* file : {"HolidayD.dat", "HolidayA.dat", "HolidayCH.dat"}) {
        SCOPED_TRACE(file);
        // Declared anew for each file, so a region has to be declared in the file that uses it.
        std::set<std::string> regions;
        std::size_t holidays = 0;
        // One pass both collects the regions and checks them, so [Regions] must stand before
        // [Holidays] in a file; a region declared later would count as unknown.
        for (const auto& [section, line] : DataLines(DataFile(file))) {
            if (section == "[Regions]") regions.insert(line.substr(0, line.find('=')));
            if (section != "[Holidays]") continue;
            const std::vector<std::string> fields = Fields(line, '|');
            ASSERT_EQ(fields.size(), 4u) << line;
            EXPECT_TRUE(std::regex_match(fields[1], rule)) << line;
            EXPECT_TRUE(fields[3] == "public" || fields[3] == "observance") << line;
            ++holidays;
            if (fields[2] == "ALL") continue;
            for (std::string region : Fields(fields[2], ',')) {
                // A final '*' is a mark on the region and not part of its name: "XY*" is looked up
                // as "XY".
                if (!region.empty() && region.back() == '*') region.pop_back();
                EXPECT_EQ(regions.count(region), 1u) << region << " in " << line;
            }
        }
        // Without this, a missing or empty data file would pass, as the loop would have nothing to
        // check.
        EXPECT_GT(holidays, 0u);
    }
}

TEST(SamplePayload, QuotesAndChecklistsKeepTheirFields) {
    for (const auto& [section, line] : DataLines(DataFile("Quotes.dat"))) {
        const std::vector<std::string> fields = Fields(line, '|');
        ASSERT_EQ(fields.size(), 2u) << line;
        EXPECT_TRUE(fields[1] == "Quorvel" || fields[1].starts_with("proverb (")) << line;
    }
    // Also matches an empty field, so an item may leave its number out but not the separator:
    // "Socks|" has two fields, "Socks" only one.
    const std::regex number(R"(\d*)");
    for (const char* file : {"TripPrep.chkl", "GearList.chkl"}) {
        std::size_t items = 0;
        for (const auto& [section, line] : DataLines(DataFile(file))) {
            // What stands before the first section describes the list itself and is not counted as
            // an item.
            if (section.empty()) {
                EXPECT_TRUE(line.starts_with("Title=") || line.starts_with("Column=")) << file << ": " << line;
                continue;
            }
            const std::vector<std::string> fields = Fields(line, '|');
            ASSERT_EQ(fields.size(), 2u) << file << ": " << line;
            EXPECT_TRUE(std::regex_match(fields[1], number)) << file << ": " << line;
            ++items;
        }
        EXPECT_GT(items, 0u) << file;
    }
}

TEST(SamplePayload, SetupListInstallsEachProductFileOnceUnderItsStagedName) {
    // The template is parsed just as it stands in the sources, so it must be a valid list without
    // any replacement made in it.
    const setup::SetupList list = setup::ParseSetupList(ContentOf(PAYLOAD_SOURCES "/Setup.lst.in"), "Setup.lst");
    EXPECT_EQ(list.productName, "Quorvel");
    EXPECT_EQ(list.folder, "Vendra\\Quorvel");
    EXPECT_EQ(list.logName, "install.log");
    // The pre-installer stages these as containers: the last letter of the name becomes '_'.
    const std::set<std::string> packed = {"Quorvel.exe", "Vigil.exe", "Quorvel.chm", "HintList.txt", "Scan32.dll",
                                          "HolidayD.dat", "HolidayA.dat", "HolidayCH.dat", "Quotes.dat"};
    const std::set<std::string> plain = {"Readme.txt", "Chime.wav", "Terms.txt", "TripPrep.chkl", "GearList.chkl"};
    std::set<std::string> installed;
    for (const setup::FileEntry& file : list.files) {
        const bool isPacked = packed.count(file.installedName) == 1;
        EXPECT_TRUE(isPacked || plain.count(file.installedName) == 1) << file.installedName;
        // Quorvel.exe is staged as Quorvel.ex_ and HintList.txt as HintList.tx_; a plain file
        // keeps its name.
        const std::string staged =
            isPacked ? file.installedName.substr(0, file.installedName.size() - 1) + "_" : file.installedName;
        EXPECT_EQ(file.stagedName, staged);
        EXPECT_EQ(file.action, isPacked ? setup::InstallAction::Expand : setup::InstallAction::Copy) << staged;
        installed.insert(file.installedName);
    }
    // Each name was found in one of the two sets above, so equal counts mean that none is missing.
    // A name listed twice would not show in a set, but ParseSetupList already refuses it.
    EXPECT_EQ(installed.size(), packed.size() + plain.size());
}

// Reads a little-endian number of up to 4 bytes, highest byte first: 22 56 00 00 (hex) gives
// 0x5622, which is 22050. The cast to an unsigned byte keeps values from 0x80 up from being
// sign-extended, and at() throws past the end.
std::uint32_t Field(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}

TEST(SamplePayload, TheChimeIsAShortMonoBellThatDiesAway) {
    const test_support::ScratchFolder scratch;
    const std::string wav = scratch.PathOf("Chime.wav");
    ASSERT_EQ(std::system((std::string(MAKE_CHIME) + " '" + wav + "'").c_str()), 0);
    const std::string bytes = ContentOf(wav);

    // An ASSERT, because the checks below read at fixed offsets. The header takes 44 bytes and the
    // samples 17640, together 17684.
    ASSERT_EQ(bytes.size(), 44u + 8820u * 2u);  // 0.4 s at 22050 Hz, 2 bytes a sample
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size does not count the first 8 bytes, the tag and the size itself: 17684 - 8 =
    // 17676.
    EXPECT_EQ(Field(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Field(bytes, 16, 4), 16u);     // PCM format block
    EXPECT_EQ(Field(bytes, 20, 2), 1u);      // PCM
    EXPECT_EQ(Field(bytes, 22, 2), 1u);      // mono
    EXPECT_EQ(Field(bytes, 24, 4), 22050u);  // samples per second
    EXPECT_EQ(Field(bytes, 28, 4), 44100u);  // bytes per second
    EXPECT_EQ(Field(bytes, 32, 2), 2u);      // block align
    EXPECT_EQ(Field(bytes, 34, 2), 16u);     // bits per sample
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(Field(bytes, 40, 4), 8820u * 2u);

    const auto peakOf = [&](std::size_t first, std::size_t count) {
        int peak = 0;
        for (std::size_t i = first; i < first + count; ++i) {
            // Sample i starts at 44 + 2 * i. The cast to 16 signed bits restores the sign (0xFFFF
            // becomes -1), and widening to int before abs() leaves room for 32768, the magnitude
            // of the lowest sample.
            peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(Field(bytes, 44 + 2 * i, 2)))));
        }
        return peak;
    };
    const int loudest = peakOf(0, 2205);   // the first 0.1 s
    EXPECT_GT(loudest, 8000);              // clearly audible
    EXPECT_LT(loudest, 32767);             // and never clipped
    // 441 samples at 22050 Hz are 20 ms, so this looks at samples 8379 to 8819, the very end of
    // the sound.
    EXPECT_LT(peakOf(8820 - 441, 441), loudest / 10);  // the last 20 ms have died away
    EXPECT_EQ(Field(bytes, 44, 2), 0u);    // starts at silence: no click
}

}  // namespace
