#include "platform/app/program_run.h"

#include <windows.h>

#include <exception>
#include <string>

#include "platform/app/ansi_text.h"
#include "platform/app/failure_report.h"
#include "platform/app/kernel32_call_win32.h"
#include "platform/app/library_search.h"
#include "platform/app/throw_site.h"
#include "runtime/exception.h"

namespace platform {

namespace {

// Paths on Windows are at most 32767 characters long.
constexpr DWORD kLongestModulePath = 32768;

// The program file's name without its folder. The path is asked for as Windows
// holds it, growing the buffer until it fits, so that a long path (past MAX_PATH)
// or a folder name outside the ANSI code page does not spoil the name.
std::string ProgramFileName() {
    std::u16string path(MAX_PATH, u'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()),
                                        static_cast<DWORD>(path.size()))) == path.size() &&
           path.size() < kLongestModulePath) {
        path.resize(path.size() * 2);
    }
    if (length == 0) return "?";
    path.resize(length);
    const std::size_t separator = path.find_last_of(u'\\');
    return ToAnsi(separator == std::u16string::npos ? path : path.substr(separator + 1)).text;
}

// A code address as an address of the image at its preferred base, so that it
// matches the linker's map whether or not the loader moved the image. An address
// outside the image is given as it is.
std::uint32_t ImageAddress(const void* code) {
    const auto base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const auto address = reinterpret_cast<std::uintptr_t>(code);
    const std::uintptr_t offset = address - reinterpret_cast<std::uintptr_t>(base);
    if (offset >= nt->OptionalHeader.SizeOfImage) return static_cast<std::uint32_t>(address);
    return static_cast<std::uint32_t>(offset + nt->OptionalHeader.ImageBase);
}

void ShowReport(const char* className, std::uint32_t codeAddress, const std::string& message) {
    const std::string text = FailureReportText(className, ProgramFileName(), codeAddress, message);
    MessageBoxA(nullptr, text.c_str(), kFailureReportTitle, MB_TASKMODAL | MB_ICONERROR | MB_OK);
}

int ReportFailure(const char* className, const std::string& message) {
    ShowReport(className, ImageAddress(lastThrowSite), message);
    return 1;
}

// What the report of a hardware fault shows, handed to the thread that shows it.
struct FaultReport {
    HardwareFault fault;
    std::uint32_t address;
};

DWORD WINAPI ShowFaultReport(void* report) {
    const auto& shown = *static_cast<const FaultReport*>(report);
    ShowReport(shown.fault.className, shown.address, shown.fault.message);
    return 0;
}

// Stack the faulting thread keeps for the filter below after a stack overflow.
constexpr ULONG kStackKeptForTheReport = 16 * 1024;
// The report's thread: the message box needs more than what is kept.
constexpr SIZE_T kReportStackSize = 256 * 1024;

// A hardware fault (an access violation, a stack overflow and the like) that
// nothing handled gets the same report as a failure; then the process ends with
// exit code 1 at once, without running clean-up code in a state that just
// faulted. The box is shown from a thread of its own, on a fresh stack: the
// faulting thread's may be used up. Where that thread cannot be made, the
// process ends with exit code 1 without a box.
LONG WINAPI ReportHardwareFault(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    std::uint32_t information[EXCEPTION_MAXIMUM_PARAMETERS] = {};
    for (DWORD i = 0; i < record.NumberParameters && i < EXCEPTION_MAXIMUM_PARAMETERS; ++i) {
        information[i] = static_cast<std::uint32_t>(record.ExceptionInformation[i]);
    }
    const std::uint32_t address = ImageAddress(record.ExceptionAddress);
    const FaultReport report{DescribeHardwareFault(record.ExceptionCode, address, information,
                                                   record.NumberParameters),
                             address};
    const HANDLE shower = CreateThread(nullptr, kReportStackSize, ShowFaultReport,
                                       const_cast<FaultReport*>(&report), 0, nullptr);
    if (shower != nullptr) WaitForSingleObject(shower, INFINITE);
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Keeps stack for the filter above when the main thread's stack overflows.
void KeepStackForTheReport() {
    using SetThreadStackGuaranteeCall = BOOL(WINAPI*)(PULONG);
    if (const auto guarantee = Kernel32Call<SetThreadStackGuaranteeCall>("SetThreadStackGuarantee")) {
        ULONG size = kStackKeptForTheReport;
        guarantee(&size);
    }
}

}  // namespace

int RunProgram(void (*mainSequence)()) {
    RestrictLibrarySearchToSystemFolder();
    KeepStackForTheReport();
    SetUnhandledExceptionFilter(ReportHardwareFault);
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
