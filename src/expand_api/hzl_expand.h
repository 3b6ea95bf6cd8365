/* hzl_expand.h: expands "!HZL" containers (made by hzl pack or hzl build), for
 * the setup program a pre-installer starts, which gets its packed files as
 * containers in the staging folder.
 *
 * Calling sequence: optionally hzl_expand_use_utf8_paths() once, then
 * hzl_expand_file() per container. Each expansion streams through two 32 KB
 * buffers and the decoder's tables (about 30 KB), whatever the file's size. On a
 * failure the output is deleted and the message says why, in the same words
 * hzl unpack and the pre-installer use, for example
 *   Lzrw1 : Inputfile C:\Temp\Inst-Vendra\Data.ca_ not found !
 *   LZH : Unexpected end of compressed data
 *
 * One expansion at a time in a process: the decoder keeps its state at module
 * level, so calls from several threads must be serialised by the caller.
 * Nothing here writes anywhere but the output file.
 *
 * Linking: hzl_expand.dll with its import library libhzl_expand.dll.a (or
 * hzl_expand.def for other linkers), or the static library libhzl_expand.a with
 * the C++ run-time (link with g++, or add -lstdc++). */
#ifndef HZL_EXPAND_H
#define HZL_EXPAND_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(HZL_EXPAND_DLL)
#define HZL_EXPAND_API __declspec(dllimport)
#else
#define HZL_EXPAND_API
#endif

#define HZL_EXPAND_OK 1
#define HZL_EXPAND_FAILED (-1)

/* Paths are taken as the ANSI code page spells them (Windows' "A" calls) until
 * this is called; from then on as UTF-8, opened through the wide calls, so that
 * any folder name can be reached. On other systems paths are bytes either way. */
HZL_EXPAND_API void hzl_expand_use_utf8_paths(void);

/* Expands the container at `container_path` into a new file at `output_path`
 * (replaced if it exists; never written through a symbolic link). Returns
 * HZL_EXPAND_OK, or HZL_EXPAND_FAILED with the reason in `message` (at most
 * `message_size` bytes with its terminating zero, cut if longer; `message` may be
 * NULL when `message_size` is 0). */
HZL_EXPAND_API int hzl_expand_file(const char* container_path, const char* output_path, char* message,
                                   size_t message_size);

#ifdef __cplusplus
}
#endif

#endif /* HZL_EXPAND_H */
