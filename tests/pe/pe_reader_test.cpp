// What the PE reader gives for real programs (checksum, version information,
// flags) and for the certificate table, whose presence marks a signed file; what
// it reads from disk, and what it refuses to open there.
// Damaged and hostile files are tested through hzl (tests/hzl) and fuzzed.

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pe/byte_reader.h"
#include "pe/pe_error.h"
#include "pe/pe_image.h"
#include "pe/version_info.h"
#include "pe_builder.h"

namespace {

using hzl_test::Bytes;

const std::string kPrograms[] = {PREINSTALL_WIN32_BIN_DIR "/preinstall.exe", PREINSTALL_WIN32_BIN_DIR "/Setup.exe",
                                 PREINSTALL_WIN32_BIN_DIR "/hzl.exe"};

void RequireWindowsBuild() {
    for (const std::string& program : kPrograms)
        if (!std::filesystem::exists(program)) GTEST_SKIP() << "the Windows build is missing (" << program << ")";
}

// The linker stores the checksum; ours must agree with it for every program, and
// must change when any byte outside the stored checksum does.
TEST(PeReader, ComputedCheckSumIsTheOneTheLinkerStored) {
    RequireWindowsBuild();
    for (const std::string& program : kPrograms) {
        SCOPED_TRACE(program);
        const pe::PeImage image = pe::ReadPeImage(program);
        ASSERT_NE(image.checkSum, 0u);
        EXPECT_EQ(pe::ComputeCheckSum(image), image.checkSum);

        Bytes changed = pe::ReadBytes(image, 0, image.fileSize);
        Bytes otherStoredSum = changed;
        changed[changed.size() / 2] ^= 0x01;
        EXPECT_NE(pe::ComputeCheckSum(pe::ParsePeImage(changed)), image.checkSum);
        otherStoredSum[image.checkSumOffset] ^= 0xFF;
        EXPECT_EQ(pe::ComputeCheckSum(pe::ParsePeImage(otherStoredSum)), image.checkSum);
    }
}

TEST(PeReader, ReadsHeadersAndVersionInformationOfTheBuiltProgram) {
    RequireWindowsBuild();
    const pe::PeImage image = pe::ReadPeImage(kPrograms[0]);
    EXPECT_EQ(image.machine, pe::MachineI386);
    EXPECT_EQ(image.subsystem, pe::SubsystemGui);
    EXPECT_NE(image.characteristics & 0x0002, 0) << "not marked executable";
    EXPECT_EQ(image.fileSize, std::filesystem::file_size(kPrograms[0]));
    ASSERT_FALSE(image.sections.empty());
    EXPECT_EQ(image.headerSize, image.sections.front().rawOffset) << "the headers end where the first section starts";
    EXPECT_FALSE(image.IsSigned());
    EXPECT_TRUE(image.resourceTable.Present());
    EXPECT_TRUE(image.importTable.Present());
    EXPECT_EQ(pe::ReadPeImage(kPrograms[2]).subsystem, pe::SubsystemConsole);

    pe::VersionInfo info;
    ASSERT_TRUE(pe::ReadVersionInfo(image, info));
    EXPECT_EQ(info.productName, "Vendra");
    EXPECT_EQ(info.productVersion, "1.0.0");
    ASSERT_TRUE(info.hasFixedInfo);
    EXPECT_EQ(info.productNumbers, (std::array<std::uint16_t, 4>{1, 0, 0, 0}));
}

// The certificate table's address is a file offset: inside the file it marks a
// signed file; past its end it is an error, not a signature.
TEST(PeReader, CertificateTableMarksASignedFile) {
    Bytes file = hzl_test::BuildPe({}).bytes;
    EXPECT_FALSE(pe::ParsePeImage(file).IsSigned());

    const std::uint32_t table = hzl_test::AddCertificateTable(file, 16);
    const pe::PeImage signedImage = pe::ParsePeImage(file);
    EXPECT_TRUE(signedImage.IsSigned());
    EXPECT_EQ(signedImage.certificateTable.address, table);

    hzl_test::PutU32(file, hzl_test::CertificateTableSizeField, 17);
    try {
        pe::ParsePeImage(file);
        ADD_FAILURE() << "a certificate table past the end was accepted";
    } catch (const pe::EPeError& failure) {
        EXPECT_EQ(failure.Message(),
                  "the certificate table (17 bytes at " + pe::Hex(table) + ") lies past the end of the file");
    }
}

// A plain file is read whole; a pipe or a folder at the path is refused at once.
TEST(PeReader, ReadsAPlainFileAndRefusesAPipeOrFolderWithoutWaitingOnIt) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(testing::TempDir()) / ("pe_reader_on_disk-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);

    const Bytes bytes = hzl_test::BuildPe({}).bytes;
    const std::string plain = (folder / "plain.exe").string();
    std::ofstream(plain, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
    const pe::PeImage image = pe::ReadPeImage(plain);
    EXPECT_EQ(image.fileSize, bytes.size());
    EXPECT_EQ(pe::ReadBytes(image, 0, image.fileSize), bytes);

    const std::string pipe = (folder / "pipe.exe").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << pipe;
    // Should the reader wait on the pipe for a writer, this one comes and ends the wait.
    std::thread writer([&] {
        const int end = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        if (end >= 0) close(end);
    });
    for (const std::string& path : {pipe, folder.string()}) {
        try {
            pe::ReadPeImage(path);
            ADD_FAILURE() << path << " was read";
        } catch (const pe::EPeError& failure) {
            EXPECT_EQ(failure.Message(), path + ": cannot be opened as a plain file for reading");
        }
    }
    // Held while the writer's open, which waits for a reader, ends.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    close(reader);
    fs::remove_all(folder);
}

}  // namespace
