// A staged output's temporary name is drawn anew for every try: a name that is
// taken already (a file, or a link that leads nowhere, put there beforehand) is
// passed over without writing through it, and a run of taken names ends in a
// failure that says so. The random source is played here.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/file_io.h"
#include "system/hzl_error.h"
#include "system/staged_output.h"

namespace {

namespace fs = std::filesystem;

using Draw = std::array<unsigned char, 8>;
std::vector<Draw> draws;   // what the source gives, one per call; the last one again after the end
std::size_t drawsMade = 0;

void ScriptedRandom(unsigned char* bytes, std::size_t count) {
    const Draw& draw = draws[std::min(drawsMade++, draws.size() - 1)];
    std::copy(draw.begin(), draw.begin() + static_cast<long>(std::min(count, draw.size())), bytes);
}

std::string ReadFile(const fs::path& path) {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

class StagedOutputTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("staged-output-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        draws = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
        drawsMade = 0;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Target() const { return (folder_ / "out.bin").string(); }
    std::string FirstName() const { return Target() + ".0102030405060708.hzltmp"; }
    std::string SecondName() const { return Target() + ".090a0b0c0d0e0f10.hzltmp"; }

    fs::path folder_;
};

TEST_F(StagedOutputTest, TakenNameIsPassedOverForANewDrawAndLeftAsItIs) {
    const fs::path elsewhere = folder_ / "elsewhere";
    const struct {
        const char* name;
        bool link;  // a link to a file that does not exist, else a file
    } cases[] = {{"a file", false}, {"a link that leads nowhere", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.link) {
            fs::create_symlink(elsewhere, FirstName());
        } else {
            std::ofstream(FirstName()) << "someone's";
        }

        hzl::StagedOutput staged(Target(), false, ScriptedRandom);
        EXPECT_EQ(staged.TemporaryPath(), SecondName());
        ASSERT_EQ(platform::FileWrite(staged.Handle(), "new", 3), 3);
        staged.Commit();

        EXPECT_EQ(drawsMade, 2u);
        EXPECT_EQ(ReadFile(Target()), "new");
        if (c.link) {
            EXPECT_TRUE(fs::is_symlink(FirstName()));
            EXPECT_FALSE(fs::exists(elsewhere)) << "created through the link";
        } else {
            EXPECT_EQ(ReadFile(FirstName()), "someone's");
        }
    }
}

TEST_F(StagedOutputTest, EveryDrawTakenEndsInAFailureThatSaysSo) {
    draws = {draws[0]};
    std::ofstream(FirstName()) << "someone's";
    try {
        hzl::StagedOutput staged(Target(), false, ScriptedRandom);
        ADD_FAILURE() << "created " << staged.TemporaryPath();
    } catch (const hzl::EHzlError& failure) {
        EXPECT_EQ(failure.Message(),
                  "cannot create " + Target() + ": every temporary name tried beside it was taken");
    }
    EXPECT_EQ(drawsMade, 16u);  // one draw for each try
    EXPECT_FALSE(fs::exists(Target()));
}

}  // namespace
