// box_text TITLE OUTPUT: writes the text of the message box titled TITLE, as UTF-8,
// to the file OUTPUT. Wine's +msgbox trace cuts a box's text after about 300
// characters; reports that name long paths are longer.

#include <windows.h>

#include <string>

namespace {

// The box's text is its one static control with a text; its icon is another, without.
BOOL CALLBACK KeepLongestStaticText(HWND child, LPARAM longest) {
    wchar_t className[16] = {};
    GetClassNameW(child, className, 16);
    if (lstrcmpiW(className, L"Static") != 0) return TRUE;
    const int length = GetWindowTextLengthW(child);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(), length + 1)));
    auto& kept = *reinterpret_cast<std::wstring*>(longest);
    if (text.size() > kept.size()) kept = text;
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const HWND box = FindWindowW(nullptr, argv[1]);
    if (box == nullptr) return 1;
    std::wstring text;
    EnumChildWindows(box, KeepLongestStaticText, reinterpret_cast<LPARAM>(&text));

    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    const HANDLE output = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const BOOL wrote = WriteFile(output, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(output);
    return wrote && written == utf8.size() ? 0 : 1;
}
