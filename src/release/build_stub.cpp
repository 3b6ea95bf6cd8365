#include "release/build_stub.h"

#include <algorithm>

#include "pe/pe_error.h"
#include "pe/text_encoding.h"
#include "system/build_system.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

constexpr std::uint16_t ExecutableImage = 0x0002;
constexpr std::uint16_t DynamicLibrary = 0x2000;

std::string RowText(const std::string& resource, const std::string& ansiFile, bool packed) {
    return resource + " " + pe::Windows1252ToUtf8(ansiFile) + " " + (packed ? "packed" : "plain");
}

}  // namespace

std::string DefaultStubPath() {
    const std::string folder = FolderOf(OwnExecutablePath());
    const std::string beside = folder + "/" + StubFileName;
    const std::string installed = folder + "/../share/hzl/" + StubFileName;
    return FileIdentity(beside).empty() && !FileIdentity(installed).empty() ? installed : beside;
}

Stub LoadStub(const std::string& path) {
    try {
        Stub stub{path, pe::ReadPeImage(path), {}};
        if (stub.image.machine != pe::MachineI386) throw EHzlError(path + ": not a 32-bit Windows program");
        const pe::PeResource* table = pe::FindResource(stub.image, pe::PayloadTableType, pe::PayloadTableName);
        if (table == nullptr)
            throw EHzlError(path + ": no payload table (resource PAYLOADTABLE), so not a pre-installer stub");
        stub.table = pe::ParsePayloadTable(ResourceBytes(stub.image, *table));
        return stub;
    } catch (const pe::EPeError& failure) {
        // ReadPeImage names the file itself; the table's faults do not.
        const std::string& message = failure.Message();
        throw EHzlError(message.starts_with(path + ":") ? message : path + ": " + message);
    }
}

std::vector<std::uint8_t> ResourceBytes(const pe::PeImage& image, const pe::PeResource& resource) {
    return pe::ReadBytes(image, resource.fileOffset, resource.size);
}

std::string TableMismatch(const Manifest& manifest, const Stub& stub) {
    const std::string hint = "; a payload with other names needs a stub built from source "
                             "(scripts/make-preinstaller.sh builds one)";
    const std::size_t common = std::min(manifest.rows.size(), stub.table.size());
    for (std::size_t i = 0; i < common; ++i) {
        const ManifestRow& row = manifest.rows[i];
        const pe::PayloadRow& expected = stub.table[i];
        if (row.resourceName != expected.resourceName || row.ansiFileName != expected.fileName ||
            row.packed != expected.packed)
            return RowPlace(manifest, row) + "row " + std::to_string(i + 1) + " is \"" +
                   RowText(row.resourceName, row.ansiFileName, row.packed) + "\", but the stub " + stub.path +
                   " has \"" + RowText(expected.resourceName, expected.fileName, expected.packed) + "\"" + hint;
    }
    if (manifest.rows.size() != stub.table.size()) {
        const std::string place = manifest.rows.size() > common ? RowPlace(manifest, manifest.rows[common])
                                                                : manifest.path + ":" +
                                                                      std::to_string(manifest.rows.back().line) + ": ";
        return place + "the manifest has " + std::to_string(manifest.rows.size()) + " rows, the stub " + stub.path +
               " " + std::to_string(stub.table.size()) + hint;
    }
    return "";
}

Stub LoadStubFor(const Manifest& manifest, const std::string& path) {
    Stub stub;
    try {
        stub = LoadStub(path);
    } catch (const EHzlError& failure) {
        throw EHzlError("the stub " + failure.Message());
    }
    if (const std::string mismatch = TableMismatch(manifest, stub); !mismatch.empty()) throw EHzlError(mismatch);
    return stub;
}

std::string ProgramFault(const std::string& path) {
    try {
        const pe::PeImage image = pe::ReadPeImage(path);
        if (image.machine != pe::MachineI386) return "is not a 32-bit (i386) Windows program";
        if ((image.characteristics & ExecutableImage) == 0) return "is not an executable image";
        if ((image.characteristics & DynamicLibrary) != 0) return "is a DLL, not a program";
        if (image.subsystem != pe::SubsystemGui && image.subsystem != pe::SubsystemConsole)
            return "is not a Windows program (subsystem " + std::to_string(image.subsystem) + ")";
        return "";
    } catch (const pe::EPeError& failure) {
        const std::string& message = failure.Message();
        return "is not a Windows program (" + (message.starts_with(path + ": ") ? message.substr(path.size() + 2) : message) + ")";
    }
}

}  // namespace hzl
