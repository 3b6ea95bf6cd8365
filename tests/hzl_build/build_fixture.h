#pragma once
// What the tests of hzl build share: a scratch folder to build in, the sample
// payload of the Windows build with its manifest, the stub the linker made (the
// program without its FILE resources) and the sample program the Windows build
// made from it.
// Tests that need the Windows build are skipped, saying why, when it is missing.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_process.h"
#include "scratch_folder.h"

namespace hzl_build_test {

using Bytes = std::vector<std::uint8_t>;

inline const std::string kSampleProgram = PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
inline const std::string kStub = PREINSTALL_WIN32_BIN_DIR "/preinstall-stub.exe";
inline const std::string kPayloadDir = SAMPLE_PAYLOAD_DIR;

class BuildTest : public ::testing::Test {
public:
    void SetUp() override;

    // Runs hzl with `arguments` in the scratch folder.
    hzl_test::ProcessResult Hzl(std::vector<std::string> arguments) const;
    // hzl build of the sample manifest into `output` with `extra` arguments.
    hzl_test::ProcessResult BuildSample(const std::string& output, std::vector<std::string> extra = {}) const;

    // The sample's sources in the scratch folder's "payload": copies, or links
    // to them so that a case can replace one.
    void MakePayloadFolder(bool links) const;

    std::string PathOf(const std::string& name) const { return folder.PathOf(name); }
    void Write(const std::string& name, const std::string& text) const;
    Bytes Read(const std::string& name) const;

    test_support::ScratchFolder folder;
};

}  // namespace hzl_build_test
