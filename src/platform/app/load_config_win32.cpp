// The image's load configuration. Its one setting of note, DependentLoadFlags,
// has the loader of Windows 10 1607 and later look for the libraries that the
// static imports in turn depend on in the system folder only, before any code of
// the program runs (and so before RestrictLibrarySearchToSystemFolder): a DLL
// placed beside the program, in a downloads folder, is never loaded through them.
// The static imports themselves are known DLLs, which the system maps from its
// own folder anyway.
//
// The linker points the image's load configuration directory at the symbol of
// this name where it knows it (GNU ld from 2.42 on, lld); for the GNU linker
// before that, the configuration lies alone in a section of its own, ".loadcfg",
// and the image build (hzl build) points the directory at that section.

#include <windows.h>

namespace {

constexpr IMAGE_LOAD_CONFIG_DIRECTORY32 LoadConfiguration() {
    IMAGE_LOAD_CONFIG_DIRECTORY32 configuration{};
    configuration.Size = sizeof configuration;
    // This SDK's layout names the word at offset 0x36 Reserved1; the system's
    // current layout calls it DependentLoadFlags.
    configuration.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;
    return configuration;
}

}  // namespace

extern "C" __attribute__((used, section(".loadcfg"))) const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used =
    LoadConfiguration();
