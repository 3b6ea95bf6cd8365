// find_resources PROGRAM NAME...: loads PROGRAM as data, as the pre-installer's
// own module is searched, and for each NAME writes NAME.bin in the current folder
// with the bytes Windows finds for the resource of type "FILE", that name and
// language 1031 (FindResourceEx, LoadResource, LockResource). Exit code 0 when
// every one was found, else the number of the first that was not (a line on
// standard error says why).
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: find_resources PROGRAM NAME...\n", stderr);
        return 100;
    }
    const HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        std::fprintf(stderr, "%s: cannot be loaded (error %lu)\n", argv[1], GetLastError());
        return 101;
    }
    for (int i = 2; i < argc; ++i) {
        const HRSRC found = FindResourceExA(module, "FILE", argv[i], MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
        const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
        const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
        const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
        if (found == nullptr || (size != 0 && bytes == nullptr)) {
            std::fprintf(stderr, "FILE/%s: not found (error %lu)\n", argv[i], GetLastError());
            return i - 1;
        }
        std::FILE* out = std::fopen((std::string(argv[i]) + ".bin").c_str(), "wb");
        if (out == nullptr || (size > 0 && std::fwrite(bytes, 1, size, out) != size) || std::fclose(out) != 0) {
            std::fprintf(stderr, "%s.bin: cannot be written\n", argv[i]);
            return i - 1;
        }
    }
    return 0;
}
