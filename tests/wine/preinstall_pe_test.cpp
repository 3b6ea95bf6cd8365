// The program files themselves: 32-bit i386, GUI subsystem, only known DLLs
// imported, a load configuration that keeps the libraries those import to the
// system folder, an application manifest and a version resource, and the payload as
// resources of type "FILE" named TEST1..TEST16 in language 1031. Every image we
// ship, the programs inside the payload too, carries what a release needs: ASLR
// with its relocations, DEP, no SEH handlers, a correct checksum and the build's
// source date as time stamp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "pe/pe_image.h"
#include "wine_session.h"

namespace {

constexpr std::uint16_t kMachineI386 = 0x14C;
constexpr std::uint16_t kSubsystemGui = 2;
// Language identifier 0x0407, German as used in Germany.
constexpr std::uint16_t kLanguageGerman = 1031;

// A bit of the file header's characteristics; the flags after it belong to dllCharacteristics, a
// separate field, and the two must not be mixed.
constexpr std::uint16_t kFileIsDll = 0x2000;
constexpr std::uint16_t kHighEntropyVa = 0x0020;  // 64-bit address space layout; not for PE32
constexpr std::uint16_t kDynamicBase = 0x0040;
constexpr std::uint16_t kNxCompat = 0x0100;
constexpr std::uint16_t kNoSeh = 0x0400;
constexpr std::uint16_t kTerminalServerAware = 0x8000;

std::set<std::string> FileResourceNames(const pe::PeImage& image) {
    std::set<std::string> names;
    for (const auto& resource : image.resources) {
        if (resource.type != "FILE") continue;
        EXPECT_EQ(resource.language, kLanguageGerman) << resource.name;
        // A set would swallow a repeated name silently, so the result of the insert is checked.
        // These checks do not stop the function, and the caller still gets the names to compare.
        EXPECT_TRUE(names.insert(resource.name).second) << resource.name << " twice";
    }
    return names;
}

// Rows count from 1, so a missing row of 0 leaves nothing out; (16, 7) gives fifteen names,
// without TEST7.
std::set<std::string> PayloadNames(int rows, int missing) {
    std::set<std::string> names;
    for (int row = 1; row <= rows; ++row) {
        if (row != missing) names.insert("TEST" + std::to_string(row));
    }
    return names;
}

std::string ResourceBytes(const pe::PeImage& image, const pe::PeResource& resource) {
    const std::vector<std::uint8_t> bytes = pe::ReadBytes(image, resource.fileOffset, resource.size);
    // Built from a range, not from a C string, so zero bytes in the resource are kept.
    return std::string(bytes.begin(), bytes.end());
}

// The result points into the image's own list, so the image has to outlive it and must not be a
// temporary. Gives the first resource of that type, or null.
const pe::PeResource* Find(const pe::PeImage& image, const std::string& type) {
    const auto found = std::find_if(image.resources.begin(), image.resources.end(),
                                    [&](const auto& resource) { return resource.type == type; });
    return found == image.resources.end() ? nullptr : &*found;
}

TEST(PreinstallProgramFile, IsAnI386GuiProgramImportingOnlySystemDlls) {
    if (!std::filesystem::exists(PREINSTALL_EXE)) GTEST_SKIP() << "the Windows build is missing (" PREINSTALL_EXE ")";
    const pe::PeImage image = pe::ReadPeImage(PREINSTALL_EXE);

    EXPECT_EQ(image.machine, kMachineI386);
    EXPECT_EQ(image.subsystem, kSubsystemGui);
    // Each is among the known DLLs of Windows (the KnownDLLs key of the session
    // manager), which the system maps from its own folder, never from the program's.
    const std::set<std::string> system = {"kernel32.dll", "user32.dll", "shell32.dll", "msvcrt.dll", "advapi32.dll"};
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(image.importedDlls.empty());
    for (std::string dll : image.importedDlls) {
        // Works on the loop's own copy of the name. The unsigned char parameter matters, as
        // tolower is undefined for negative values.
        std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(system.count(dll)) << dll << " is no system DLL";
    }

    // Resource type 24 is the manifest and 16 the version information. The assertion after it has
    // to stop the test, since the pointer is dereferenced next.
    const pe::PeResource* manifest = Find(image, "#24");
    ASSERT_NE(manifest, nullptr) << "no application manifest";
    const std::string text = ResourceBytes(image, *manifest);
    // With asInvoker the program runs with the rights of whoever starts it, and Windows asks for
    // no elevation.
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
    EXPECT_NE(Find(image, "#16"), nullptr) << "no version resource";
}

// Windows 10 1607 and later search for what the static imports depend on only
// where DependentLoadFlags says: the system folder.
TEST(PreinstallProgramFile, LoadConfigurationKeepsTheLibrariesOfItsImportsToTheSystemFolder) {
    if (!std::filesystem::exists(PREINSTALL_EXE)) GTEST_SKIP() << "the Windows build is missing (" PREINSTALL_EXE ")";
    constexpr std::uint32_t kSizeField = 0;
    constexpr std::uint32_t kDependentLoadFlagsField = 0x36;
    constexpr std::uint16_t kLoadLibrarySearchSystem32 = 0x800;
    const pe::PeImage image = pe::ReadPeImage(PREINSTALL_EXE);
    ASSERT_TRUE(image.loadConfigTable.Present()) << "no load configuration directory";
    ASSERT_GT(image.loadConfigTable.size, kDependentLoadFlagsField + 1) << "too short for DependentLoadFlags";
    const auto section = std::find_if(image.sections.begin(), image.sections.end(), [&](const pe::Section& s) {
        return image.loadConfigTable.address >= s.virtualAddress &&
               image.loadConfigTable.address + image.loadConfigTable.size <= s.virtualAddress + s.rawSize;
    });
    ASSERT_NE(section, image.sections.end()) << "the load configuration lies in no section's bytes";
    const std::vector<std::uint8_t> configuration = pe::ReadBytes(
        image, section->rawOffset + (image.loadConfigTable.address - section->virtualAddress), image.loadConfigTable.size);
    const auto u16 = [&](std::uint32_t at) { return static_cast<std::uint32_t>(configuration[at] | configuration[at + 1] << 8); };
    EXPECT_EQ(u16(kSizeField) | u16(kSizeField + 2) << 16, image.loadConfigTable.size)
        << "the configuration's own size is not the directory's";
    EXPECT_EQ(u16(kDependentLoadFlagsField), kLoadLibrarySearchSystem32);
}

TEST(PreinstallProgramFile, CarriesThePayloadAsGermanFileResourcesTest1To16) {
    if (!std::filesystem::exists(PREINSTALL_EXE)) GTEST_SKIP() << "the Windows build is missing (" PREINSTALL_EXE ")";
    // Comparing whole sets catches an extra resource as well as a missing one.
    EXPECT_EQ(FileResourceNames(pe::ReadPeImage(PREINSTALL_EXE)), PayloadNames(16, 0));
    // The test build for the missing resource is what its test expects.
    const std::string missingRow = TEST_PROGRAMS_DIR "/missing-row/preinstall.exe";
    if (std::filesystem::exists(missingRow)) {
        EXPECT_EQ(FileResourceNames(pe::ReadPeImage(missingRow)), PayloadNames(16, 7));
    }
}

// The PE images among the payload: each packed FILE resource unpacked with the
// host hzl, kept when it starts with "MZ".
std::vector<std::string> PayloadImages(const pe::PeImage& program) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(WORK_DIR) / "payload-images";
    // Cleared first, so that files left by an earlier run cannot pass for this run's unpacked
    // images.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::string> images;
    for (const auto& resource : program.resources) {
        if (resource.type != "FILE") continue;
        const std::string bytes = ResourceBytes(program, resource);
        // Resources without the packed signature are passed over; one shorter than four bytes
        // compares unequal too.
        if (bytes.compare(0, 4, "!HZL") != 0) continue;
        const fs::path packed = folder / (resource.name + ".packed");
        const fs::path unpacked = folder / resource.name;
        // The stream is a temporary, closed and flushed at the end of this statement, so the file
        // is complete before the command reads it.
        std::ofstream(packed, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The quotes keep paths with spaces in one piece. Only standard output is dropped, so the
        // tool's error messages still reach the test log.
        const std::string command = std::string(HZL_EXECUTABLE) + " unpack -f -o '" + unpacked.string() + "' '" +
                                    packed.string() + "' >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        // Taking the first two characters also works for an empty or one-byte file, which is then
        // not counted as an image.
        if (wine_test::ReadWholeFile(unpacked.string()).substr(0, 2) == "MZ") images.push_back(unpacked.string());
    }
    return images;
}

void ExpectReleaseImage(const std::string& path) {
    // Adds the path to each failure reported below, as the same checks run for several files.
    SCOPED_TRACE(path);
    const pe::PeImage image = pe::ReadPeImage(path);
    // The flag means something for programs only.
    const bool isProgram = (image.characteristics & kFileIsDll) == 0;
    // Masking leaves just the flag under test. A program with 0x8540 passes the flag checks here:
    // 0x8000, 0x0400, 0x0100 and 0x0040 are set and 0x0020 is clear; for a DLL the matching value
    // is 0x0540.
    EXPECT_EQ(image.dllCharacteristics & kDynamicBase, kDynamicBase) << "no ASLR";
    // The ASLR flag alone is not enough: without base relocations the loader has no list of the
    // addresses to adjust when it moves the image.
    EXPECT_GT(image.relocationTable.size, 0u) << "no relocations to move the image with";
    EXPECT_EQ(image.dllCharacteristics & kNxCompat, kNxCompat) << "no DEP";
    EXPECT_EQ(image.dllCharacteristics & kNoSeh, kNoSeh) << "not marked as free of SEH handlers";
    EXPECT_EQ(image.dllCharacteristics & kHighEntropyVa, 0) << "64-bit ASLR flag on a 32-bit image";
    // Checked both ways: a program has to carry the flag and a DLL must not.
    EXPECT_EQ(image.dllCharacteristics & kTerminalServerAware, isProgram ? kTerminalServerAware : 0);
    EXPECT_EQ(image.checkSum, pe::ComputeCheckSum(image)) << "wrong checksum";
    // The braces reject a constant that does not fit the 32-bit stamp when the test is compiled.
    EXPECT_EQ(image.timeDateStamp, std::uint32_t{PREINSTALL_SOURCE_DATE_EPOCH}) << "not the source date";
}

TEST(PreinstallProgramFile, EveryShippedImageCarriesTheReleaseFlagsAndStamps) {
    if (!std::filesystem::exists(PREINSTALL_EXE)) GTEST_SKIP() << "the Windows build is missing (" PREINSTALL_EXE ")";
    for (const char* program : {PREINSTALL_EXE, SETUP_EXE, HZL_WIN32_EXE}) ExpectReleaseImage(program);

    const std::vector<std::string> images = PayloadImages(pe::ReadPeImage(PREINSTALL_EXE));
    // The count matters as much as the loop: if no image were unpacked, the loop would have
    // nothing to check and the test would pass. A change in the number of images in the payload
    // has to be matched here.
    EXPECT_EQ(images.size(), 4u) << "Quorvel.exe, Vigil.exe, Scan32.dll and Setup.exe";
    for (const std::string& image : images) ExpectReleaseImage(image);
}

}  // namespace
