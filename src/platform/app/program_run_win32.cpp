#include "platform/app/program_run.h"

#include <windows.h>

#include <exception>
#include <string>

#include "platform/app/failure_report.h"
#include "platform/app/library_search.h"
#include "platform/app/throw_site.h"
#include "runtime/exception.h"

namespace platform {

namespace {

std::string ProgramFileName() {
    char path[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string full(path);
    const std::size_t separator = full.find_last_of('\\');
    return separator == std::string::npos ? full : full.substr(separator + 1);
}

// The throw site as an address of the image at its preferred base, so that it
// matches the linker's map whether or not the loader moved the image.
std::uint32_t ThrowSiteAddress() {
    const auto base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const auto site = reinterpret_cast<std::uintptr_t>(lastThrowSite);
    return static_cast<std::uint32_t>(site - reinterpret_cast<std::uintptr_t>(base) +
                                      nt->OptionalHeader.ImageBase);
}

int ReportFailure(const char* className, const std::string& message) {
    const std::string text = FailureReportText(className, ProgramFileName(), ThrowSiteAddress(), message);
    MessageBoxA(nullptr, text.c_str(), kFailureReportTitle, MB_TASKMODAL | MB_ICONERROR | MB_OK);
    return 1;
}

}  // namespace

int RunProgram(void (*mainSequence)()) {
    RestrictLibrarySearchToSystemFolder();
    try {
        mainSequence();
        return 0;
    } catch (const rtl::Exception& failure) {
        return ReportFailure(failure.ClassName(), failure.Message());
    } catch (const std::exception& failure) {
        return ReportFailure("std::exception", failure.what());
    }
}

}  // namespace platform
