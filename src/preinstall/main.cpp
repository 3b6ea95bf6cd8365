// preinstall.exe: writes its embedded payload into a staging folder under the
// user's temporary folder and starts the setup program from there.

#include "platform/app/program_run.h"
#include "preinstall/run_preinstaller.h"

int main() { return platform::RunProgram(preinstall::RunPreInstaller); }
