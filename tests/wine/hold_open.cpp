// hold_open FILE MARKER [SHARE]: opens FILE for reading, shared as SHARE says (a
// share mode in decimal, 0 when not given: with nobody), creates MARKER to say
// so, and holds FILE open until MARKER is deleted (at most two minutes). The
// tests use it to stand for a setup program that is still running, or for a
// reader that lets others delete the file.

#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    const DWORD share = argc == 4 ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) : 0;
    const HANDLE file = CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    const HANDLE marker = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(marker);
    for (int waited_ms = 0; waited_ms < 120000 && GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES;
         waited_ms += 50) {
        Sleep(50);
    }
    CloseHandle(file);
    return 0;
}
