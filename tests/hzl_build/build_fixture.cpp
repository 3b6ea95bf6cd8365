#include "build_fixture.h"

#include <filesystem>

namespace hzl_build_test {

void BuildTest::SetUp() {
    // The skip returns from this method only, so a derived SetUp has to ask IsSkipped before it
    // goes on.
    if (!std::filesystem::exists(kStub) || !std::filesystem::exists(kPayloadDir))
        GTEST_SKIP() << "no Windows build (" << kStub << ", " << kPayloadDir << "): run scripts/build.sh";
}

hzl_test::ProcessResult BuildTest::Hzl(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), HZL_EXECUTABLE);
    return hzl_test::RunProcess(arguments, folder.PathOf(""));
}

hzl_test::ProcessResult BuildTest::BuildSample(const std::string& output, std::vector<std::string> extra) const {
    std::vector<std::string> arguments = {"build", SAMPLE_MANIFEST, "--payload-dir", kPayloadDir, "--stub", kStub,
                                          "-o", output};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return Hzl(arguments);
}

void BuildTest::MakePayloadFolder(bool links) const {
    std::filesystem::create_directories(PathOf("payload"));
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(kPayloadDir)) {
        if (!entry.is_regular_file()) continue;
        const std::string target = PathOf("payload/" + entry.path().filename().string());
        if (links)
            std::filesystem::create_symlink(entry.path(), target);
        else
            std::filesystem::copy_file(entry.path(), target);
    }
}

void BuildTest::Write(const std::string& name, const std::string& text) const {
    folder.WriteFile(name, Bytes(text.begin(), text.end()));
}

// A file that cannot be read comes back as no bytes, just like an empty one.
Bytes BuildTest::Read(const std::string& name) const { return folder.ReadFile(name).value_or(Bytes{}); }

}  // namespace hzl_build_test
