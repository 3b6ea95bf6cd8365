#pragma once
// The pre-installer's main sequence: it writes the embedded payload into a staging
// folder under the user's temporary folder, expands the setup program there and
// asks the shell to start it, without waiting for it. Nothing is deleted; the
// staging folder stays behind for the setup program.

#include <string>

namespace preinstall {

inline constexpr char StagingPrefix[] = "Inst-";

// Set once by the sequence, kept until the process ends.
extern const char* ProductTag;     // the table's product name: the application's title, the staging folder's last part
extern std::string StagingFolder;  // temporary folder + "Inst-" + ProductTag, no trailing backslash
extern std::string LaunchPath;     // the final path of StagingFolder\Setup.exe, the file handed to the shell

// Returns when the sequence has run to its end, or at once, having touched
// nothing, when another pre-installer of the product runs for the user. Every
// failure passes out (EPreInstallError first, before anything is touched, when
// the payload table is damaged or empty; EResNotFound, EFCreateError, EWriteError
// from the payload,
// EFCreateError from a link at Setup.exe's name, rtl::Exception from the folder
// creation, EPreInstallError when the temporary folder, the way to the staging
// folder, the staging folder, the expansion or the launch fails, Setup.exe is
// no file of the staging folder, or a resource or the expanded Setup.exe is not
// what the table's digest records: nothing more is written then, and such a
// Setup.exe is deleted).
void RunPreInstaller();

}  // namespace preinstall
