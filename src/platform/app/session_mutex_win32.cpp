#include "platform/app/session_mutex.h"

#include <windows.h>

#include <string>

#include "platform/app/kernel32_call_win32.h"
#include "platform/app/process_token_win32.h"

namespace platform {

namespace {

// Systems before Windows Vista, and Wine, lack some or all of them.
using CreateBoundaryDescriptorCall = HANDLE(WINAPI*)(LPCWSTR, ULONG);
using AddSidToBoundaryDescriptorCall = BOOL(WINAPI*)(HANDLE*, PSID);
using PrivateNamespaceCall = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
using OpenPrivateNamespaceCall = HANDLE(WINAPI*)(LPVOID, LPCWSTR);

// The private namespace `alias` bound to the user's SID, created or opened;
// nullptr where the system has none. Never closed: the names in it must stay
// reachable for other runs until the process ends.
HANDLE UserNamespace(const wchar_t* alias) {
    const auto createBoundary = Kernel32Call<CreateBoundaryDescriptorCall>("CreateBoundaryDescriptorW");
    const auto addSid = Kernel32Call<AddSidToBoundaryDescriptorCall>("AddSIDToBoundaryDescriptor");
    const auto createNamespace = Kernel32Call<PrivateNamespaceCall>("CreatePrivateNamespaceW");
    const auto openNamespace = Kernel32Call<OpenPrivateNamespaceCall>("OpenPrivateNamespaceW");
    if (createBoundary == nullptr || addSid == nullptr || createNamespace == nullptr || openNamespace == nullptr) {
        return nullptr;
    }
    void* const boundary =
        UserBoundary([&]() -> void* { return createBoundary(alias, 0); },
                     [&](void** bound, void* sid) { return addSid(bound, sid) != 0; }, CurrentUserSid());
    if (boundary == nullptr) return nullptr;
    return CreateOrOpenNamespace(
        [&] {
            const HANDLE created = createNamespace(nullptr, boundary, alias);
            return std::pair<void*, std::uint32_t>(created, created != nullptr ? 0 : GetLastError());
        },
        [&]() -> void* { return openNamespace(boundary, alias); });
}

}  // namespace

bool ClaimSessionMutex(const std::string& name) {
    // The name is the program's own constant, plain ASCII: each byte is its character.
    const std::u16string alias(name.begin(), name.end());
    const std::u16string inNamespace = alias + u"\\Running";
    // Never closed: the system releases it when the process ends, however it ends.
    HANDLE mutex = nullptr;
    std::string shownName;
    if (UserNamespace(reinterpret_cast<const wchar_t*>(alias.c_str())) != nullptr) {
        shownName = name + "\\Running";
        mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(inNamespace.c_str()));
    } else {
        shownName = "Local\\" + name;
        mutex = CreateMutexA(nullptr, FALSE, shownName.c_str());
    }
    const DWORD error = GetLastError();
    return IsFirstRunOfItsKind(mutex != nullptr, error, shownName);
}

}  // namespace platform
