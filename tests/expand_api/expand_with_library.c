/* A setup program's use of hzl_expand (the DLL or the static library), in C:
 * expands the container named first into the file named second. The names come
 * from the wide command line and go to hzl_expand as UTF-8, so that any folder
 * name works. Prints "expanded" and exits 0, or prints "failed: MESSAGE" and
 * exits 1 (2 for a wrong command line). */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "hzl_expand.h"

static char* Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    char* bytes = size > 0 ? malloc((size_t)size) : NULL;
    if (bytes != NULL) WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, size, NULL, NULL);
    return bytes;
}

int wmain(int argc, wchar_t** argv) {
    char message[512];
    char* container;
    char* output;
    if (argc != 3) {
        fputs("usage: expand_with_library CONTAINER OUTPUT\n", stderr);
        return 2;
    }
    container = Utf8(argv[1]);
    output = Utf8(argv[2]);
    if (container == NULL || output == NULL) {
        fputs("expand_with_library: out of memory\n", stderr);
        return 2;
    }
    hzl_expand_use_utf8_paths();
    if (hzl_expand_file(container, output, message, sizeof message) != HZL_EXPAND_OK) {
        printf("failed: %s\n", message);
        return 1;
    }
    puts("expanded");
    return 0;
}
