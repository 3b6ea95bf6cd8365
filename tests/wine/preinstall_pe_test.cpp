// The program files themselves: 32-bit i386, GUI subsystem, only system DLLs
// imported, an application manifest and a version resource, and the payload as
// resources of type "FILE" named TEST1..TEST16 in language 1031.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "pe/pe_image.h"

namespace {

constexpr std::uint16_t kMachineI386 = 0x14C;
constexpr std::uint16_t kSubsystemGui = 2;
constexpr std::uint16_t kLanguageGerman = 1031;

std::set<std::string> FileResourceNames(const pe::PeImage& image) {
    std::set<std::string> names;
    for (const auto& resource : image.resources) {
        if (resource.type != "FILE") continue;
        EXPECT_EQ(resource.language, kLanguageGerman) << resource.name;
        EXPECT_TRUE(names.insert(resource.name).second) << resource.name << " twice";
    }
    return names;
}

std::set<std::string> PayloadNames(int rows, int missing) {
    std::set<std::string> names;
    for (int row = 1; row <= rows; ++row) {
        if (row != missing) names.insert("TEST" + std::to_string(row));
    }
    return names;
}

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
    const std::set<std::string> system = {"kernel32.dll", "user32.dll", "shell32.dll", "msvcrt.dll", "advapi32.dll"};
    ASSERT_FALSE(image.importedDlls.empty());
    for (std::string dll : image.importedDlls) {
        std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(system.count(dll)) << dll << " is no system DLL";
    }

    const pe::PeResource* manifest = Find(image, "#24");
    ASSERT_NE(manifest, nullptr) << "no application manifest";
    const std::string text(manifest->bytes.begin(), manifest->bytes.end());
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
    EXPECT_NE(Find(image, "#16"), nullptr) << "no version resource";
}

TEST(PreinstallProgramFile, CarriesThePayloadAsGermanFileResourcesTest1To16) {
    if (!std::filesystem::exists(PREINSTALL_EXE)) GTEST_SKIP() << "the Windows build is missing (" PREINSTALL_EXE ")";
    EXPECT_EQ(FileResourceNames(pe::ReadPeImage(PREINSTALL_EXE)), PayloadNames(16, 0));
    // The test build for the missing resource is what its test expects.
    const std::string missingRow = TEST_PROGRAMS_DIR "/missing-row/preinstall.exe";
    if (std::filesystem::exists(missingRow)) {
        EXPECT_EQ(FileResourceNames(pe::ReadPeImage(missingRow)), PayloadNames(16, 7));
    }
}

}  // namespace
