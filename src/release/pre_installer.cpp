#include "release/pre_installer.h"

#include <memory>
#include <utility>

#include "pe/table_place.h"
#include "pe/text_encoding.h"
#include "system/host_system.h"
#include "system/hzl_error.h"
#include "system/open_file.h"

namespace hzl {
namespace {

// A PE32 file states its sizes in 32-bit fields, and no 32-bit program can map
// one of 2 GiB, so larger files are refused before anything is read.
constexpr std::uint64_t MaxProgramFileSize = 0x7FFFFFFF;

// The open input as the PE reader reads it: by ranges, the file staying open
// while the image lives.
class OpenFileRanges final : public pe::RangeSource {
public:
    explicit OpenFileRanges(OpenFile file) : file_(std::move(file)) {}
    std::uint64_t Size() const override { return file_.SizeInBytes(); }
    void ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const override {
        constexpr std::size_t ReadBlockSize = 1 << 20;
        for (std::size_t done = 0; done < count;) {
            const std::size_t part = count - done < ReadBlockSize ? count - done : ReadBlockSize;
            const std::int32_t read =
                platform::FileReadAt(file_.Handle(), offset + done, buffer + done, static_cast<std::int32_t>(part));
            if (read < 0) throw EHzlError("read error: " + LastSystemErrorText());
            if (read == 0) throw EHzlError("became shorter while being read");
            done += static_cast<std::size_t>(read);
        }
    }

private:
    OpenFile file_;
};

bool IsRowFor(const pe::PayloadRow& row, const char* fileName) {
    return pe::Windows1252UpperCase(row.fileName) == pe::Windows1252UpperCase(fileName);
}

const pe::PayloadEntry& SetupEntry(const std::vector<pe::PayloadEntry>& payload) {
    const pe::PayloadEntry* setup = nullptr;
    for (const pe::PayloadEntry& entry : payload) {
        if (IsRowFor(entry.row, SetupProgramName))
            throw EHzlError("the payload table names " + SystemFileName(entry.row.fileName) + ", which " +
                            SetupContainerName + " expands to");
        if (IsSetupRow(entry.row)) setup = &entry;
    }
    if (setup == nullptr)
        throw EHzlError(std::string("the payload table has no row ") + SetupContainerName +
                        ", so there is no setup program to expand");
    return *setup;
}

std::string RowText(const std::string& resource, const std::string& file) {
    return SystemFileName(resource) + " " + SystemFileName(file);
}

// The program writes what its own table names, so the tools' table must say the
// same; the program's table is kept for its digests. Programs built before the
// table was data in the program have no place.
void ReadProgramTable(PreInstaller& preInstaller) {
    if (!pe::HasTablePlace(preInstaller.image)) return;
    const pe::PlacedTable& own = preInstaller.ownTable.emplace(pe::ReadPlacedTable(preInstaller.image));
    const std::vector<pe::PayloadEntry>& payload = preInstaller.payload;
    for (std::size_t i = 0; i < own.rows.size() || i < payload.size(); ++i) {
        const std::string ownRow = i < own.rows.size() ? RowText(own.rows[i].resourceName, own.rows[i].fileName) : "none";
        const std::string toolsRow =
            i < payload.size() ? RowText(payload[i].row.resourceName, payload[i].row.fileName) : "none";
        if (ownRow != toolsRow)
            throw EHzlError("row " + std::to_string(i + 1) + " of the program's own payload table is " + ownRow +
                            ", of its PAYLOADTABLE resource " + toolsRow);
    }
}

}  // namespace

bool IsProgramFile(const std::string& path) {
    OpenFile file = OpenFile::ForReading(path);
    std::uint8_t mark[2] = {};
    return platform::FileRead(file.Handle(), mark, 2) == 2 && mark[0] == 'M' && mark[1] == 'Z';
}

PreInstaller LoadPreInstaller(const std::string& path) {
    OpenFile file = OpenFile::ForReading(path);
    if (file.SizeInBytes() > MaxProgramFileSize)
        throw EHzlError("too large for a 32-bit program file: " + std::to_string(file.SizeInBytes()) + " bytes");
    PreInstaller preInstaller{pe::ParsePeImage(std::make_shared<OpenFileRanges>(std::move(file))), {}, nullptr, {}};
    preInstaller.payload = pe::ReadPayload(preInstaller.image);
    preInstaller.setup = &SetupEntry(preInstaller.payload);
    ReadProgramTable(preInstaller);
    return preInstaller;
}

std::string RowName(const pe::PayloadRow& row) {
    return "row " + SystemFileName(row.resourceName) + " (" + SystemFileName(row.fileName) + ")";
}

bool IsSetupRow(const pe::PayloadRow& row) { return IsRowFor(row, SetupContainerName); }

bool IsContainerRow(const pe::PayloadRow& row) { return row.packed || IsSetupRow(row); }

}  // namespace hzl
