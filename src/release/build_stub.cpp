#include "release/build_stub.h"

#include "pe/pe_error.h"
#include "system/build_system.h"
#include "system/host_system.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

constexpr std::uint16_t ExecutableImage = 0x0002;
constexpr std::uint16_t DynamicLibrary = 0x2000;

}  // namespace

std::string DefaultStubPath() {
    const std::string folder = FolderOf(OwnExecutablePath());
    const std::string beside = PathInFolder(folder, StubFileName);
    // The installed layout of the Debian package.
    const std::string installed = folder + "/../share/hzl/" + StubFileName;
    return FileIdentity(beside).empty() && !FileIdentity(installed).empty() ? installed : beside;
}

Stub LoadStub(const std::string& path) {
    try {
        Stub stub{path, pe::ReadPeImage(path), {}, {}};
        if (stub.image.machine != pe::MachineI386) throw EHzlError(path + ": not a 32-bit Windows program");
        stub.place = pe::FindTablePlace(stub.image);
        stub.table = pe::ReadPlacedTable(stub.image);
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

std::vector<pe::PayloadRow> PayloadRowsOf(const Manifest& manifest) {
    std::vector<pe::PayloadRow> rows;
    for (const ManifestRow& row : manifest.rows) rows.push_back({row.resourceName, row.ansiFileName, row.packed});
    return rows;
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
