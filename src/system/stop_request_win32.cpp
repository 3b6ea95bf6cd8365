#include "system/stop_request.h"

#include <windows.h>

namespace hzl {
namespace {

volatile LONG requestEvent = -1;  // the first console event that came, -1 for none
HANDLE wakeEvent = nullptr;       // set by the handler, waited on by WaitForStopRequest

// Runs on a thread of its own that the system starts for the event; TRUE keeps
// the process alive so that the command can unwind.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedCompareExchange(&requestEvent, static_cast<LONG>(event), -1);
    SetEvent(wakeEvent);
    return TRUE;
}

}  // namespace

void CatchStopRequests() {
    if (wakeEvent != nullptr) return;
    wakeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (wakeEvent != nullptr) SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

std::string StopRequest() {
    switch (requestEvent) {
        case -1: return "";
        case CTRL_C_EVENT: return "Ctrl-C";
        case CTRL_BREAK_EVENT: return "Ctrl-Break";
    }
    return "console event " + std::to_string(requestEvent);
}

void CheckStopRequest(const std::string& doing) {
    if (requestEvent != -1) throw EStopped(StopRequest() + " while " + doing);
}

bool WaitForStopRequest(int milliseconds) {
    if (requestEvent != -1) return true;
    if (wakeEvent == nullptr)
        Sleep(static_cast<DWORD>(milliseconds));
    else
        WaitForSingleObject(wakeEvent, static_cast<DWORD>(milliseconds));
    return requestEvent != -1;
}

}  // namespace hzl
