// hold_open FILE MARKER: opens FILE shared with nobody, creates MARKER to say so,
// and holds FILE open until MARKER is deleted (at most two minutes). The tests use
// it to stand for a setup program that is still running.

#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const HANDLE file = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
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
