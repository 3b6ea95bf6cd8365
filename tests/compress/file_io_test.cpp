// The platform's own file routines (the defaults behind platform::fileRoutines):
// the results the expansion relies on.

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "scratch_folder.h"

namespace compress_test {
namespace {

using test_support::Bytes;

class FileRoutinesTest : public ::testing::Test {
protected:
    const platform::FileRoutines files = platform::DefaultFileRoutines();
    test_support::ScratchFolder folder;
};

TEST_F(FileRoutinesTest, FailedOpensAreNegative) {
    EXPECT_LT(files.openRead(folder.PathOf("missing").c_str()), 0);
    EXPECT_LT(files.openRead(""), 0);
    EXPECT_LT(files.create(folder.PathOf("no-such-folder/file").c_str()), 0);
}

TEST_F(FileRoutinesTest, ReadComesUpShortAtTheEndAndThenReturnsZero) {
    folder.WriteFile("file", {1, 2, 3, 4, 5});
    const platform::FileHandle file = files.openRead(folder.PathOf("file").c_str());
    ASSERT_GT(file, 0);
    Bytes got(8);
    EXPECT_EQ(files.read(file, got.data(), 4), 4);
    EXPECT_EQ(files.read(file, got.data() + 4, 4), 1);
    EXPECT_EQ(files.read(file, got.data(), 4), 0);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 5), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_LT(files.write(file, got.data(), 1), 0) << "opened for reading only";
    files.close(file);
}

TEST_F(FileRoutinesTest, CreateCutsAnExistingFileAndWritesWhatItIsGiven) {
    folder.WriteFile("file", Bytes(100, 7));
    const platform::FileHandle file = files.create(folder.PathOf("file").c_str());
    ASSERT_GT(file, 0);
    const Bytes content = {9, 8, 7};
    EXPECT_EQ(files.write(file, content.data(), 3), 3);
    EXPECT_EQ(files.write(file, content.data(), 0), 0);
    files.flush(file);
    files.close(file);
    EXPECT_EQ(folder.ReadFile("file"), content);
}

// A file open through these routines is not shared: neither a second open nor a
// create gets it, and the failed create leaves its content as the holder has it.
TEST_F(FileRoutinesTest, OpenFilesAreNotShared) {
    const Bytes content = {1, 2, 3};
    const std::string path = folder.PathOf("file");
    for (const auto open : {files.openRead, files.create}) {
        folder.WriteFile("file", content);
        const platform::FileHandle holder = open(path.c_str());
        ASSERT_GT(holder, 0);
        if (open == files.create) {
            ASSERT_EQ(files.write(holder, content.data(), 3), 3);  // the holder's own create cut it
        }
        EXPECT_LT(files.openRead(path.c_str()), 0);
        EXPECT_LT(files.create(path.c_str()), 0);
        EXPECT_EQ(folder.ReadFile("file"), content) << "a create that failed changed the held file";
        files.close(holder);
        const platform::FileHandle again = files.openRead(path.c_str());
        EXPECT_GT(again, 0) << "closing gives the file free again";
        files.close(again);
    }
}

// A shared reader lets other shared readers in and keeps the routines above out,
// and they keep it out in turn.
TEST_F(FileRoutinesTest, SharedReadersShareOnlyWithEachOther) {
    folder.WriteFile("file", {1, 2, 3});
    const std::string path = folder.PathOf("file");
    const platform::FileHandle first = platform::FileOpenReadShared(path);
    const platform::FileHandle second = platform::FileOpenReadShared(path);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    Bytes got(3);
    EXPECT_EQ(files.read(second, got.data(), 3), 3);
    EXPECT_EQ(got, (Bytes{1, 2, 3}));
    EXPECT_LT(files.openRead(path.c_str()), 0);
    EXPECT_LT(files.create(path.c_str()), 0);
    files.close(first);
    files.close(second);

    const platform::FileHandle holder = files.openRead(path.c_str());
    ASSERT_GT(holder, 0);
    EXPECT_LT(platform::FileOpenReadShared(path), 0);
    files.close(holder);
    EXPECT_LT(platform::FileOpenReadShared(folder.PathOf("missing")), 0);
}

// Opening for reading takes plain files only, and refuses a FIFO at once
// instead of waiting for a writer that never comes; a folder is refused too.
TEST_F(FileRoutinesTest, ReadOpensRefuseFifosAndFoldersWithoutWaiting) {
    const std::string fifo = folder.PathOf("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder.PathOf("sub"));
    for (const std::string& path : {fifo, folder.PathOf("sub")}) {
        SCOPED_TRACE(path);
        EXPECT_LT(files.openRead(path.c_str()), 0);
        EXPECT_LT(platform::FileOpenReadShared(path), 0);
    }
}

// Neither way of creating writes through a symbolic link; a new file is made
// only where nothing at all is, not even a dangling link.
TEST_F(FileRoutinesTest, CreatesNeverWriteThroughALink) {
    folder.WriteFile("victim", {9, 9});
    std::filesystem::create_symlink(folder.PathOf("victim"), folder.PathOf("link"));
    std::filesystem::create_symlink(folder.PathOf("nowhere"), folder.PathOf("dangling"));
    folder.WriteFile("existing", {5});
    for (const char* name : {"link", "dangling", "existing"}) {
        SCOPED_TRACE(name);
        EXPECT_LT(platform::FileCreateNew(folder.PathOf(name)), 0);
    }
    EXPECT_LT(files.create(folder.PathOf("link").c_str()), 0);
    EXPECT_LT(files.create(folder.PathOf("dangling").c_str()), 0);
    EXPECT_EQ(folder.ReadFile("victim"), (Bytes{9, 9}));
    EXPECT_EQ(folder.ReadFile("existing"), (Bytes{5}));
    EXPECT_FALSE(std::filesystem::exists(folder.PathOf("nowhere")));

    const platform::FileHandle fresh = platform::FileCreateNew(folder.PathOf("fresh"));
    ASSERT_GT(fresh, 0);
    EXPECT_EQ(files.write(fresh, "abc", 3), 3);
    files.close(fresh);
    EXPECT_EQ(folder.ReadFile("fresh"), (Bytes{'a', 'b', 'c'}));
}

// Reads at an offset leave the file position alone and come up short at the end.
TEST_F(FileRoutinesTest, ReadsAtAnOffsetKeepThePosition) {
    folder.WriteFile("file", {1, 2, 3, 4, 5});
    const platform::FileHandle file = platform::FileOpenReadShared(folder.PathOf("file"));
    ASSERT_GT(file, 0);
    EXPECT_EQ(platform::FileSizeOf(file), 5);
    Bytes got(4);
    EXPECT_EQ(platform::FileReadAt(file, 3, got.data(), 4), 2);
    EXPECT_EQ(got[0], 4);
    EXPECT_EQ(got[1], 5);
    EXPECT_EQ(platform::FileReadAt(file, 5, got.data(), 4), 0);
    EXPECT_EQ(files.read(file, got.data(), 2), 2);
    EXPECT_EQ(got[0], 1);
    files.close(file);
}

TEST_F(FileRoutinesTest, RemoveReportsWhetherThereWasAFile) {
    folder.WriteFile("file", {1});
    EXPECT_TRUE(files.remove(folder.PathOf("file").c_str()));
    EXPECT_FALSE(folder.ReadFile("file").has_value());
    EXPECT_FALSE(files.remove(folder.PathOf("file").c_str()));
}

}  // namespace
}  // namespace compress_test
