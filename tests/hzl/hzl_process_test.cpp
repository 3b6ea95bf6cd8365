// The hzl tool as its users meet it: each command run as a process on files in a
// scratch folder, checking exit status, messages, the files it leaves and the
// bytes it writes.

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "run_process.h"
#include "scratch_folder.h"
#include "test_files.h"

namespace hzl_test {
namespace {

using test_support::Bytes;

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

class HzlTool : public ::testing::Test {
protected:
    ProcessResult Hzl(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), HZL_EXECUTABLE);
        return RunProcess(arguments, folder.PathOf(""));
    }

    void Write(const std::string& name, const Bytes& content) const { folder.WriteFile(name, content); }
    Bytes Read(const std::string& name) const { return folder.ReadFile(name).value_or(TextBytes("<missing>")); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(folder.PathOf(name)); }
    // What a run left in the folder.
    std::set<std::string> Listing(const std::string& subfolder = "") const {
        return FolderListing(folder.PathOf(subfolder));
    }

    // Packs `content` as `name` into `name`.hz_ and expects success.
    void PackSample(const std::string& name, const Bytes& content) const {
        Write(name, content);
        const ProcessResult packed = Hzl({"pack", "-o", name + ".hz_", name});
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
    }

    test_support::ScratchFolder folder;
};

// Every level must give back the very bytes it was given, for text-like data,
// a real program, noise, and the smallest inputs; packing and unpacking print
// nothing when all goes well, and the input stays.
class HzlRoundTrip : public HzlTool, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(HzlRoundTrip, UnpackGivesBackTheSameBytes) {
    const std::vector<std::pair<std::string, Bytes>> samples = {
        {"mixed.dat", MixedBytes(300000, 1)},
        {"program.exe", FileBytes(HZL_EXECUTABLE)},
        {"noise.bin", NoiseBytes(70000, 2)},
        {"empty.txt", {}},
        {"one.txt", TextBytes("x")},
    };
    for (const auto& [name, content] : samples) {
        SCOPED_TRACE(name);
        Write(name, content);
        std::vector<std::string> packArguments = {"pack"};
        packArguments.insert(packArguments.end(), GetParam().begin(), GetParam().end());
        packArguments.push_back(name);
        const ProcessResult packed = Hzl(packArguments);
        EXPECT_EQ(packed.exitCode, 0);
        EXPECT_EQ(packed.out + packed.err, "");

        const std::string container = name.substr(0, name.size() - 1) + "_";
        const ProcessResult unpacked = Hzl({"unpack", "-o", name + ".back", container});
        EXPECT_EQ(unpacked.exitCode, 0);
        EXPECT_EQ(unpacked.out + unpacked.err, "");
        EXPECT_EQ(Read(name + ".back"), content);
        EXPECT_EQ(Read(name), content);

        const ProcessResult tested = Hzl({"test", container});
        EXPECT_EQ(tested.exitCode, 0) << tested.err;
        EXPECT_EQ(tested.out, container + ": ok\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, HzlRoundTrip,
                         ::testing::Values(std::vector<std::string>{"-l", "1"}, std::vector<std::string>{},
                                           std::vector<std::string>{"-l9"}));

TEST_F(HzlTool, ContainerStartsWithSignatureAndLittleEndianSize) {
    PackSample("data.bin", MixedBytes(0x012345, 3));
    const Bytes container = Read("data.bin.hz_");
    ASSERT_GE(container.size(), 8u);
    EXPECT_EQ(Bytes(container.begin(), container.begin() + 8), (Bytes{'!', 'H', 'Z', 'L', 0x45, 0x23, 0x01, 0x00}));
}

// The output name without -o: the last letter of the extension becomes '_';
// a name without an extension gets "._"; a name already ending in '_' is refused.
TEST_F(HzlTool, PackNamesTheOutputByTheUnderscoreRule) {
    const struct {
        const char* input;
        const char* output;  // nullptr: refused
    } cases[] = {
        {"Setup.exe", "Setup.ex_"},    {"TripPrep.chkl", "TripPrep.chk_"}, {"a.c", "a._"},
        {"README", "README._"},        {".profile", ".profile._"},         {"notes.", "notes._"},
        {"dir.d/plain", "dir.d/plain._"}, {"two.dots.txt", "two.dots.tx_"},   {"Setup.ex_", nullptr},
        {"trailing_", nullptr},
    };
    std::filesystem::create_directory(folder.PathOf("dir.d"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Write(c.input, TextBytes("some text"));
        const ProcessResult packed = Hzl({"pack", c.input});
        if (c.output != nullptr) {
            EXPECT_EQ(packed.exitCode, 0) << packed.err;
            EXPECT_TRUE(Exists(c.output));
        } else {
            EXPECT_EQ(packed.exitCode, 1);
            EXPECT_EQ(packed.err.rfind(std::string("hzl: ") + c.input + ": name already ends in '_'", 0), 0u)
                << packed.err;
        }
    }
    const ProcessResult withOutput = Hzl({"pack", "-o", "named.hz_", "Setup.ex_"});
    EXPECT_EQ(withOutput.exitCode, 0) << withOutput.err;
    EXPECT_TRUE(Exists("named.hz_"));
}

TEST_F(HzlTool, UnpackGuessesOnlyNamesWithoutExtension) {
    PackSample("README", TextBytes("read me"));
    std::filesystem::rename(folder.PathOf("README.hz_"), folder.PathOf("README._"));
    std::filesystem::remove(folder.PathOf("README"));
    const ProcessResult guessed = Hzl({"unpack", "README._"});
    EXPECT_EQ(guessed.exitCode, 0) << guessed.err;
    EXPECT_EQ(Read("README"), TextBytes("read me"));

    std::filesystem::copy_file(folder.PathOf("README._"), folder.PathOf("Setup.ex_"));
    const std::set<std::string> before = Listing();
    const ProcessResult refused = Hzl({"unpack", "Setup.ex_"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err.rfind("hzl: Setup.ex_: cannot tell the original name", 0), 0u) << refused.err;
    EXPECT_EQ(Listing(), before);
}

TEST_F(HzlTool, ExistingOutputIsReplacedOnlyWithForce) {
    PackSample("a.txt", TextBytes("first"));
    const Bytes firstContainer = Read("a.txt.hz_");
    Write("a.txt", TextBytes("second, longer content"));

    const ProcessResult refused = Hzl({"pack", "-o", "a.txt.hz_", "a.txt"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "hzl: a.txt: output a.txt.hz_ already exists; use -f to replace it\n");
    EXPECT_EQ(Read("a.txt.hz_"), firstContainer);

    const ProcessResult forced = Hzl({"pack", "-f", "-o", "a.txt.hz_", "a.txt"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(Read("a.txt.hz_"), firstContainer);

    Write("out.txt", TextBytes("old"));
    const ProcessResult unpackRefused = Hzl({"unpack", "-o", "out.txt", "a.txt.hz_"});
    EXPECT_EQ(unpackRefused.exitCode, 1);
    EXPECT_EQ(unpackRefused.err, "hzl: a.txt.hz_: output out.txt already exists; use -f to replace it\n");
    EXPECT_EQ(Read("out.txt"), TextBytes("old"));

    const ProcessResult unpackForced = Hzl({"unpack", "-f", "-o", "out.txt", "a.txt.hz_"});
    EXPECT_EQ(unpackForced.exitCode, 0) << unpackForced.err;
    EXPECT_EQ(Read("out.txt"), TextBytes("second, longer content"));
}

// Bad containers fail with a message naming the file, and neither leave an
// output nor harm an old one that -f would have replaced.
TEST_F(HzlTool, BadContainersFailWithoutTouchingTheOutput) {
    PackSample("big.dat", MixedBytes(400000, 4));
    Bytes cut = Read("big.dat.hz_");
    cut.resize(cut.size() / 2);
    Write("cut.hz_", cut);
    Write("plain.txt", TextBytes("just some text"));
    Write("swapped.hz_", Bytes{'H', 'Z', 'L', '!', 0, 0, 0, 0});
    Write("short.hz_", TextBytes("!HZ"));
    Write("header.hz_", Bytes{'!', 'H', 'Z', 'L', 5, 0});
    Write("seven.hz_", Bytes{'!', 'H', 'Z', 'L', 5, 0, 0});  // the size cut one byte short
    // Each byte of the signature wrong once, and a letter in lower case.
    for (const char* signature : {"#HZL", "!XZL", "!HXL", "!HZX", "!HZl"})
        Write(std::string("signature-") + signature + ".hz_",
              Bytes{static_cast<std::uint8_t>(signature[0]), static_cast<std::uint8_t>(signature[1]),
                    static_cast<std::uint8_t>(signature[2]), static_cast<std::uint8_t>(signature[3]), 5, 0, 0, 0});
    Write("old.txt", TextBytes("old output"));

    const struct {
        const char* container;
        const char* unpackMessage;  // the expansion module's own message
        const char* testMessage;
        bool headerIsBad;  // info, which reads only the header, fails too
    } cases[] = {
        {"cut.hz_", "LZH : Unexpected end of compressed data", "LZH : Unexpected end of compressed data", false},
        {"plain.txt", "Lzrw1 : plain.txt : NOT A COMPRESSED FILE !", "not a container (no \"!HZL\" signature)",
         true},
        {"swapped.hz_", "Lzrw1 : swapped.hz_ : NOT A COMPRESSED FILE !", "not a container (no \"!HZL\" signature)",
         true},
        {"short.hz_", "Lzrw1 : ERROR READING FROM short.hz_ !", "not a container (no \"!HZL\" signature)", true},
        {"header.hz_", "Lzrw1 : ERROR READING FROM header.hz_ !", "truncated container: the header is cut short",
         true},
        {"seven.hz_", "Lzrw1 : ERROR READING FROM seven.hz_ !", "truncated container: the header is cut short", true},
        {"signature-#HZL.hz_", "Lzrw1 : signature-#HZL.hz_ : NOT A COMPRESSED FILE !",
         "not a container (no \"!HZL\" signature)", true},
        {"signature-!XZL.hz_", "Lzrw1 : signature-!XZL.hz_ : NOT A COMPRESSED FILE !",
         "not a container (no \"!HZL\" signature)", true},
        {"signature-!HXL.hz_", "Lzrw1 : signature-!HXL.hz_ : NOT A COMPRESSED FILE !",
         "not a container (no \"!HZL\" signature)", true},
        {"signature-!HZX.hz_", "Lzrw1 : signature-!HZX.hz_ : NOT A COMPRESSED FILE !",
         "not a container (no \"!HZL\" signature)", true},
        {"signature-!HZl.hz_", "Lzrw1 : signature-!HZl.hz_ : NOT A COMPRESSED FILE !",
         "not a container (no \"!HZL\" signature)", true},
        {"missing.hz_", "Lzrw1 : Inputfile missing.hz_ not found !", "no such file", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.container);
        const std::set<std::string> before = Listing();
        const std::string prefix = std::string("hzl: ") + c.container + ": ";

        const ProcessResult unpacked = Hzl({"unpack", "-f", "-o", "old.txt", c.container});
        EXPECT_EQ(unpacked.exitCode, 1);
        EXPECT_EQ(unpacked.err, prefix + c.unpackMessage + "\n");
        EXPECT_EQ(Read("old.txt"), TextBytes("old output"));

        const ProcessResult fresh = Hzl({"unpack", "-o", "new.txt", c.container});
        EXPECT_EQ(fresh.exitCode, 1);
        EXPECT_EQ(Listing(), before);

        const ProcessResult tested = Hzl({"test", c.container});
        EXPECT_EQ(tested.exitCode, 1);
        EXPECT_EQ(tested.out, "");
        EXPECT_EQ(tested.err, prefix + c.testMessage + "\n");

        const ProcessResult info = Hzl({"info", c.container});
        EXPECT_EQ(info.exitCode, c.headerIsBad ? 1 : 0);
        EXPECT_EQ(info.err.rfind(prefix, 0), c.headerIsBad ? 0u : std::string::npos) << info.err;
    }
}

// A header claiming far more than its stream holds fails where the stream ends:
// run under a limit on file sizes (ulimit -f, 512-byte blocks in sh), an unpack
// that went on writing what the missing bits decode to would be stopped by the
// limit instead of failing with the decoder's message.
TEST_F(HzlTool, ClaimsBeyondTheStreamFailWhereItEnds) {
    PackSample("big.dat", MixedBytes(400000, 5));
    const Bytes packed = Read("big.dat.hz_");
    Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    cut[4] = 0xFF, cut[5] = 0xFF, cut[6] = 0xFF, cut[7] = 0x7F;  // 2^31 - 1 bytes
    Write("cut.hz_", cut);
    Write("largest.hz_", Bytes{'!', 'H', 'Z', 'L', 0xFF, 0xFF, 0xFF, 0x7F});
    Write("256mib.hz_", Bytes{'!', 'H', 'Z', 'L', 0x00, 0x00, 0x00, 0x10});
    const std::set<std::string> before = Listing();

    const struct {
        const char* container;
        const char* fileSizeLimit;  // blocks; the cut stream's half of big.dat fits
    } cases[] = {{"cut.hz_", "2048"}, {"largest.hz_", "1"}, {"256mib.hz_", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.container);
        const std::string failure = std::string("hzl: ") + c.container + ": LZH : Unexpected end of compressed data\n";
        const ProcessResult unpacked = RunProcess(
            {"sh", "-c", std::string("ulimit -f ") + c.fileSizeLimit + " && exec \"$0\" \"$@\"", HZL_EXECUTABLE,
             "unpack", "-o", "out.bin", c.container},
            folder.PathOf(""));
        EXPECT_EQ(unpacked.exitCode, 1);
        EXPECT_EQ(unpacked.err, failure);
        EXPECT_EQ(Listing(), before);

        const ProcessResult tested = Hzl({"test", c.container});
        EXPECT_EQ(tested.exitCode, 1);
        EXPECT_EQ(tested.out, "");
        EXPECT_EQ(tested.err, failure);
    }
}

// A folder or a FIFO is refused by every command, before any work and without
// waiting: opening a FIFO for reading blocks until a writer comes, which none
// does here (timeout turns such a wait into exit status 124).
TEST_F(HzlTool, FoldersAndFifosAreRefusedByEveryCommand) {
    std::filesystem::create_directory(folder.PathOf("folder.d"));
    ASSERT_EQ(::mkfifo(folder.PathOf("fifo._").c_str(), 0600), 0) << std::strerror(errno);
    for (const char* command : {"pack", "unpack", "test", "info", "list", "extract"}) {
        for (const char* input : {"folder.d", "fifo._"}) {
            SCOPED_TRACE(std::string(command) + " " + input);
            const ProcessResult refused = RunProcess({"timeout", "120", HZL_EXECUTABLE, command, input}, folder.PathOf(""));
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_EQ(refused.err, std::string("hzl: ") + input + ": not a plain file\n");
            EXPECT_EQ(Listing(), (std::set<std::string>{"fifo._", "folder.d"}));
        }
    }
}

// Missing inputs and folders are named with the reason, before any work.
TEST_F(HzlTool, InputsThatAreNoPlainFilesAreNamed) {
    std::filesystem::create_directory(folder.PathOf("folder.d"));
    for (const char* command : {"pack", "test", "info"}) {
        SCOPED_TRACE(command);
        const ProcessResult missing = Hzl({command, "missing.txt"});
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_EQ(missing.err, "hzl: missing.txt: no such file\n");
        const ProcessResult folderInput = Hzl({command, "folder.d"});
        EXPECT_EQ(folderInput.exitCode, 1);
        EXPECT_EQ(folderInput.err, "hzl: folder.d: not a plain file\n");
        EXPECT_EQ(Listing(), std::set<std::string>{"folder.d"});
    }
}

// One failing file does not stop the others, but it sets the exit status.
TEST_F(HzlTool, OtherFilesGoOnAfterAFailure) {
    Write("one.txt", TextBytes("one"));
    Write("two.txt", TextBytes("two"));
    const ProcessResult packed = Hzl({"pack", "one.txt", "missing.txt", "two.txt"});
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_EQ(packed.err, "hzl: missing.txt: no such file\n");
    EXPECT_TRUE(Exists("one.tx_"));
    EXPECT_TRUE(Exists("two.tx_"));

    const ProcessResult tested = Hzl({"test", "one.tx_", "two.txt", "two.tx_"});
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_EQ(tested.out, "one.tx_: ok\ntwo.tx_: ok\n");
    EXPECT_EQ(tested.err, "hzl: two.txt: not a container (no \"!HZL\" signature)\n");
}

// The message names the output asked for, not the temporary file beside it, and
// the system's reason.
TEST_F(HzlTool, OutputThatCannotBeCreatedIsReported) {
    PackSample("a.txt", TextBytes("content"));
    const ProcessResult packed = Hzl({"pack", "-o", "no/such/folder/a.tx_", "a.txt"});
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_EQ(packed.err, "hzl: a.txt: cannot create no/such/folder/a.tx_: No such file or directory\n");

    const ProcessResult unpacked = Hzl({"unpack", "-o", "a.txt/a.txt", "a.txt.hz_"});
    EXPECT_EQ(unpacked.exitCode, 1);
    EXPECT_EQ(unpacked.err, "hzl: a.txt.hz_: cannot create a.txt/a.txt: Not a directory\n");

    if (::geteuid() == 0) return;  // root writes into read-only folders anyway
    std::filesystem::create_directory(folder.PathOf("locked"));
    std::filesystem::permissions(folder.PathOf("locked"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
    const ProcessResult locked = Hzl({"pack", "-o", "locked/a.tx_", "a.txt"});
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_EQ(locked.err, "hzl: a.txt: cannot create locked/a.tx_: Permission denied\n");
    std::filesystem::permissions(folder.PathOf("locked"), std::filesystem::perms::owner_all);
}

// The input named as output under another spelling, through a symbolic link or a
// hard link is still the input: refused even with -f, and the input is kept.
TEST_F(HzlTool, OutputThatIsTheInputIsRefused) {
    PackSample("a.txt", TextBytes("precious"));
    std::filesystem::create_symlink("a.txt", folder.PathOf("soft"));
    std::filesystem::create_hard_link(folder.PathOf("a.txt"), folder.PathOf("hard"));
    const Bytes container = Read("a.txt.hz_");

    const std::vector<std::vector<std::string>> commands = {
        {"pack", "-f", "-o", "a.txt", "a.txt"},       {"pack", "-f", "-o", "./a.txt", "a.txt"},
        {"pack", "-f", "-o", "soft", "a.txt"},        {"pack", "-f", "-o", "hard", "a.txt"},
        {"unpack", "-f", "-o", "./a.txt.hz_", "a.txt.hz_"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[3]);
        const ProcessResult refused = Hzl(command);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, "hzl: " + command[4] + ": output " + command[3] + " is the input file itself\n");
    }
    EXPECT_EQ(Read("a.txt"), TextBytes("precious"));
    EXPECT_EQ(Read("a.txt.hz_"), container);
}

TEST_F(HzlTool, InfoShowsSizesAndRatio) {
    PackSample("data.bin", MixedBytes(100000, 5));
    const auto streamSize = std::filesystem::file_size(folder.PathOf("data.bin.hz_")) - 8;
    char ratio[16];
    std::snprintf(ratio, sizeof ratio, "%.1f%%", 100.0 * static_cast<double>(streamSize) / 100000);
    const ProcessResult info = Hzl({"info", "data.bin.hz_"});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.out, "data.bin.hz_: signature \"!HZL\", unpacked 100000 bytes, stream " +
                            std::to_string(streamSize) + " bytes, ratio " + ratio + "\n");

    Write("empty.hz_", Bytes{'!', 'H', 'Z', 'L', 0, 0, 0, 0});
    const ProcessResult empty = Hzl({"info", "empty.hz_"});
    EXPECT_EQ(empty.out, "empty.hz_: signature \"!HZL\", unpacked 0 bytes, stream 0 bytes, ratio -\n");
}

// The size field is signed 32-bit: a file of 2 GiB is refused before any work
// (the sparse file costs no disk space).
TEST_F(HzlTool, InputsOf2GiBAreRefused) {
    Write("huge.bin", {});
    std::filesystem::resize_file(folder.PathOf("huge.bin"), std::uintmax_t{1} << 31);
    const ProcessResult packed = Hzl({"pack", "huge.bin"});
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_EQ(packed.err, "hzl: huge.bin: too large: 2147483648 bytes; a container holds at most 2147483647\n");
    EXPECT_EQ(Listing(), std::set<std::string>{"huge.bin"});
}

// The size is taken before packing and checked against what was read: a file
// that changes meanwhile fails rather than yield a container with a wrong size.
// Files under /proc report a size of 0 but have contents, which shows it.
TEST_F(HzlTool, InputThatChangesWhilePackedFails) {
    const ProcessResult packed = Hzl({"pack", "-o", "version.hz_", "/proc/version"});
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_EQ(packed.err.rfind("hzl: /proc/version: changed while being packed: ", 0), 0u) << packed.err;
    EXPECT_NE(packed.err.find(" bytes read, 0 expected\n"), std::string::npos) << packed.err;
    EXPECT_TRUE(Listing().empty());
}

// With --expect-sha256 the bytes the encoder read must be the ones hashed
// before (hzl build names its containers by that hash): other bytes of the same
// size fail the packing and leave nothing.
TEST_F(HzlTool, PackedBytesAreCheckedAgainstTheExpectedDigest) {
    const std::string digestOfA = "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb";
    Write("a.txt", TextBytes("b"));
    const ProcessResult other = Hzl({"pack", "--expect-sha256", digestOfA, "-o", "a.hz_", "a.txt"});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(other.err, "hzl: a.txt: changed while being packed: the bytes read differ from those read before (SHA-256 " +
                             digestOfA + ")\n");
    EXPECT_EQ(Listing(), std::set<std::string>{"a.txt"});

    Write("a.txt", TextBytes("a"));
    const ProcessResult same = Hzl({"pack", "--expect-sha256=" + digestOfA, "-o", "a.hz_", "a.txt"});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(Listing(), (std::set<std::string>{"a.txt", "a.hz_"}));
}

// A disk that fills up part-way: the write failure is reported, and no partial
// file stays behind, neither the output nor its temporary file. Shown on a tiny
// tmpfs, which only root may mount.
TEST_F(HzlTool, FullDiskLeavesNoPartialFile) {
    std::filesystem::create_directory(folder.PathOf("tiny"));
    if (::mount("tmpfs", folder.PathOf("tiny").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs (needs root): " << std::strerror(errno);
    const struct Unmount {
        std::string path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{folder.PathOf("tiny")};
    Write("noise.bin", NoiseBytes(1 << 20, 6));
    PackSample("zeros.bin", Bytes(1 << 20, 0));
    Write("tiny/old.bin", TextBytes("old output"));

    const ProcessResult packed = Hzl({"pack", "-l1", "-f", "-o", "tiny/old.bin", "noise.bin"});
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_EQ(packed.err.rfind("hzl: noise.bin: cannot write tiny/old.bin (disk full", 0), 0u) << packed.err;
    EXPECT_EQ(Listing("tiny"), std::set<std::string>{"old.bin"});
    EXPECT_EQ(Read("tiny/old.bin"), TextBytes("old output"));

    const ProcessResult unpacked = Hzl({"unpack", "-o", "tiny/zeros.bin", "zeros.bin.hz_"});
    EXPECT_EQ(unpacked.exitCode, 1);
    EXPECT_EQ(unpacked.err.rfind("hzl: zeros.bin.hz_: Lzrw1 : ERROR WRITING TO tiny/zeros.bin", 0), 0u)
        << unpacked.err;
    EXPECT_EQ(Listing("tiny"), std::set<std::string>{"old.bin"});
}

TEST_F(HzlTool, UsageErrorsExitWith2AndTouchNothing) {
    Write("a.txt", TextBytes("a"));
    Write("b.txt", TextBytes("b"));
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "no command given"},
        {{"squeeze", "a.txt"}, "unknown command 'squeeze'"},
        {{"pack"}, "'pack' needs a FILE"},
        {{"pack", "-l", "0", "a.txt"}, "invalid level '0' (1 to 9)"},
        {{"pack", "-l10", "a.txt"}, "invalid level '10' (1 to 9)"},
        {{"pack", "a.txt", "-l"}, "option -l needs a value"},
        {{"pack", "-o", "x.hz_", "a.txt", "b.txt"}, "-o needs exactly one FILE"},
        {{"pack", "-x", "a.txt"}, "'pack' has no option -x"},
        {{"pack", "--fast", "a.txt"}, "unknown option '--fast'"},
        {{"pack", "--expect-sha256", "CA97", "a.txt"}, "--expect-sha256 CA97: not a SHA-256 in 64 lower-case hex digits"},
        {{"pack", "--expect-sha256", std::string(64, 'a'), "a.txt", "b.txt"}, "--expect-sha256 needs exactly one FILE"},
        {{"unpack", "--expect-sha256", std::string(64, 'a'), "a.txt"}, "unknown option '--expect-sha256'"},
        {{"unpack", "-l", "1", "a.txt"}, "'unpack' has no option -l"},
        {{"unpack", "-o", "x", "a.txt", "b.txt"}, "'unpack' takes one FILE"},
        {{"test", "-f", "a.txt"}, "'test' has no option -f"},
        {{"info"}, "'info' needs a FILE"},
        {{"extract", "a.txt", "b.txt"}, "'extract' takes one FILE"},
        {{"extract", "-l", "1", "a.txt"}, "'extract' has no option -l"},
        {{"list", "-o", "x", "a.txt"}, "'list' has no option -o"},
        {{"list"}, "'list' needs a FILE"},
        {{"build", "a.txt", "-o", "x.exe", "--check-stub"}, "unknown option '--check-stub'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ProcessResult result = Hzl(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("hzl: ") + c.message + "\nTry 'hzl --help'.\n");
        EXPECT_EQ(Listing(), (std::set<std::string>{"a.txt", "b.txt"}));
    }
}

// Each command's own help is tested in hzl_help_test.cpp.
TEST_F(HzlTool, Version) {
    const ProcessResult version = Hzl({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("hzl ", 0), 0u);
}

// Work that goes on past the delay (HZL_PROGRESS_AFTER, here none) shows on a
// terminal what is being packed and how many bytes of how many are done, on one
// line redrawn in place and blanked at the end; -q, work that ends before the
// delay (the default second, for a tiny file) and output into a pipe show nothing.
TEST_F(HzlTool, ProgressOnlyOnATerminal) {
    Write("large.dat", MixedBytes(6 << 20, 7));
    Write("tiny.txt", TextBytes("tiny"));
    const Environment noDelay = {{"HZL_PROGRESS_AFTER", "0"}};
    const ProcessResult piped =
        RunProcess({HZL_EXECUTABLE, "pack", "-l1", "large.dat"}, folder.PathOf(""), noDelay);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.out + piped.err, "");
    const ProcessResult tested = Hzl({"test", "large.da_"});
    EXPECT_EQ(tested.out + tested.err, "large.da_: ok\n");

    const ProcessResult onTerminal =
        RunProcessOnTerminal({HZL_EXECUTABLE, "pack", "-l1", "-f", "large.dat"}, folder.PathOf(""), noDelay);
    EXPECT_EQ(onTerminal.exitCode, 0);
    EXPECT_NE(onTerminal.out.find("\rhzl: packing large.dat: 0.0 of 6.0 MiB"), std::string::npos) << onTerminal.out;
    EXPECT_NE(onTerminal.out.find("\rhzl: packing large.dat: 6.0 of 6.0 MiB\r"), std::string::npos) << onTerminal.out;
    EXPECT_EQ(std::count(onTerminal.out.begin(), onTerminal.out.end(), '\n'), 0) << "not one line: " << onTerminal.out;
    EXPECT_EQ(onTerminal.out.substr(onTerminal.out.rfind('\r')), "\r");

    // A name too long for the terminal's line gives way at its start.
    const std::string longName = std::string(90, 'n') + ".dat";
    Write(longName, MixedBytes(1 << 20, 8));
    const ProcessResult elided =
        RunProcessOnTerminal({HZL_EXECUTABLE, "pack", "-l1", longName}, folder.PathOf(""), noDelay);
    EXPECT_EQ(elided.exitCode, 0);
    EXPECT_NE(elided.out.find("\rhzl: ...nnn"), std::string::npos) << elided.out;
    for (std::size_t at = 0, end; (end = elided.out.find('\r', at + 1)) != std::string::npos; at = end)
        EXPECT_LE(end - at - 1, 79u) << elided.out.substr(at, end - at);

    const struct {
        const char* name;
        std::vector<std::string> arguments;
        Environment environment;
    } silent[] = {
        {"-q", {"pack", "-q", "-l1", "-f", "large.dat"}, noDelay},
        {"-q on test", {"test", "-q", "large.da_"}, noDelay},
        {"work under a second", {"pack", "-f", "tiny.txt"}, {}},
    };
    for (const auto& c : silent) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {HZL_EXECUTABLE};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult quiet = RunProcessOnTerminal(argv, folder.PathOf(""), c.environment);
        EXPECT_EQ(quiet.exitCode, 0);
        EXPECT_EQ(quiet.out.find("\rhzl: "), std::string::npos) << quiet.out;
    }
}

}  // namespace
}  // namespace hzl_test
