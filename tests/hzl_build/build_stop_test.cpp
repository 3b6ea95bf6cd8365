// SIGTERM or SIGINT while hzl build waits for its hzl pack children: the children are
// stopped at once and take their partial containers with them, the build's work folder in
// TMPDIR goes, no process of the build is left, the build says what it waited
// for and exits with 1, and the existing output is as it was.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "build_fixture.h"
#include "test_files.h"

namespace hzl_build_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Large enough that the packing is still going on when the signal comes, on a
// busy machine and with the fast level-9 match finder too; the
// build packs the largest first, so with three jobs it packs the first of these
// itself and the other two in children.
constexpr std::size_t LargeSourceBytes = 64u << 20;
const char* const LargeSources[] = {"Quorvel.exe", "Vigil.exe", "Quorvel.chm"};

TEST_F(BuildTest, StopWhilePackingLeavesNoChildAndNoWorkFile) {
    MakePayloadFolder(false);
    for (std::size_t i = 0; i < std::size(LargeSources); ++i) {
        fs::remove(PathOf(std::string("payload/") + LargeSources[i]));
        folder.WriteFile(std::string("payload/") + LargeSources[i],
                         hzl_test::NoiseBytes(LargeSourceBytes, static_cast<std::uint32_t>(i + 1)));
    }
    fs::create_directory(PathOf("tmp"));
    Write("Vendra.exe", "the release before");

    const struct {
        int signal;
        const char* name;
    } stops[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.name);
        fs::remove_all(PathOf("cache"));
        hzl_test::BackgroundProcess build({HZL_EXECUTABLE, "build", SAMPLE_MANIFEST, "--payload-dir", PathOf("payload"),
                                           "--stub", kStub, "-o", PathOf("Vendra.exe"), "-f", "-j", "3", "--cache",
                                           PathOf("cache")},
                                          PathOf(""), {{"TMPDIR", PathOf("tmp")}});
        const auto giveUp = Clock::now() + std::chrono::seconds(60);
        while (hzl_test::ProcessesNaming(" pack -f ").empty() ||
               hzl_test::ProcessesNaming(PathOf("payload/Vigil.exe")).empty()) {
            ASSERT_TRUE(Clock::now() < giveUp) << "no hzl pack child started";
            ASSERT_FALSE(build.WaitFor(0.01)) << "the build ended before the signal: " << build.Result().err;
        }
        const auto signalled = Clock::now();
        ASSERT_EQ(::kill(build.Pid(), stop.signal), 0);
        ASSERT_TRUE(build.WaitFor(30)) << "hzl build still running 30 s after " << stop.name;
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - signalled).count(), 10.0);

        const hzl_test::ProcessResult& result = build.Result();
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(result.err.rfind(std::string("hzl: build stopped: ") + stop.name + " while waiting for hzl pack of " +
                                       PathOf("payload/"),
                                   0),
                  0u)
            << result.err;
        EXPECT_TRUE(result.err.ends_with("; " + PathOf("Vendra.exe") + " was not written\n")) << result.err;
        EXPECT_EQ(hzl_test::ProcessesNaming(PathOf("")), std::vector<std::string>{});
        EXPECT_EQ(hzl_test::FolderListing(PathOf("tmp")), std::set<std::string>{});
        // The large sources were being packed when the signal came: none of them
        // got a container, finished or partial.
        for (const std::string& name : hzl_test::FolderListing(PathOf("cache"))) {
            EXPECT_FALSE(name.ends_with(".hzltmp")) << name << " left in the cache";
            const Bytes start = Read("cache/" + name);
            if (name.ends_with(".hz_") && start.size() >= 8) {
                EXPECT_NE(start[4] | start[5] << 8 | start[6] << 16 | start[7] << 24, LargeSourceBytes) << name;
            }
        }
        EXPECT_EQ(hzl_test::FolderListing(PathOf("")),
                  (std::set<std::string>{"Vendra.exe", "cache", "payload", "tmp"}));
        const Bytes output = Read("Vendra.exe");
        EXPECT_EQ(std::string(output.begin(), output.end()), "the release before");
    }
}

}  // namespace
}  // namespace hzl_build_test
