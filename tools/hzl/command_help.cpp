#include "command_help.h"

#include <utility>

#include "lzh/pack.h"

namespace hzl {
namespace {

const std::string levelRange =
    std::to_string(lzh::MinPackLevel) + " (fastest) to " + std::to_string(lzh::MaxPackLevel) + " (smallest)";

const std::string helpLine = "  -h, --help          show this text\n";
const std::string quietLine = "  -q                  no progress line (shown on a terminal for work over a\n"
                              "                      second)\n";

const std::string packHelp =
    "Usage: hzl pack [-l LEVEL] [-o OUT] [-f] [-q] [--expect-sha256 HEX] FILE...\n"
    "Packs each FILE into a \"!HZL\" container; the inputs are kept.\n"
    "\n"
    "Options:\n"
    "  -l LEVEL            " + levelRange + " (default: " + std::to_string(lzh::DefaultPackLevel) + ")\n"
    "  -o OUT              the container to write; only with a single FILE\n"
    "  -f                  replace an existing output\n"
    "  --expect-sha256 HEX the SHA-256 the bytes packed must have (one FILE);\n"
    "                      when they differ nothing is written\n" +
    quietLine + helpLine +
    "\n"
    "Without -o the last letter of the extension becomes '_' (Setup.exe ->\n"
    "Setup.ex_) and a name without one gets \"._\" (README -> README._); names\n"
    "already ending in '_' need -o. Outputs appear only when complete. Files of\n"
    "2 GiB or more cannot be packed.\n"
    "\n"
    "Exit status: 0 every FILE packed; 1 a FILE failed (the others are packed);\n"
    "2 usage error.\n"
    "\n"
    "Example:\n"
    "  hzl pack -l 9 Setup.exe          writes the container Setup.ex_\n";

const std::string unpackHelp =
    "Usage: hzl unpack [-o OUT] [-f] FILE\n"
    "Expands one container through the expansion module the pre-installer uses.\n"
    "\n"
    "Options:\n"
    "  -o OUT              the file to write (default: NAME for NAME._)\n"
    "  -f                  replace an existing output\n" +
    helpLine +
    "\n"
    "Only NAME._ turns back into NAME by itself; every other container needs -o,\n"
    "since the letter packing replaced cannot be guessed. The output appears only\n"
    "when complete.\n"
    "\n"
    "Exit status: 0 expanded; 1 the container failed; 2 usage error.\n"
    "\n"
    "Example:\n"
    "  hzl unpack -o Setup.exe Setup.ex_\n";

const std::string testHelp =
    "Usage: hzl test [-q] FILE...\n"
    "Checks that each container decodes cleanly, writing nothing. A pre-installer\n"
    "is checked row by row: each of its containers must decode, and its\n"
    "Authenticode signature and those of the programs inside must match what they\n"
    "sign.\n"
    "\n"
    "Options:\n" +
    quietLine + helpLine +
    "\n"
    "Exit status: 0 every FILE is sound; 1 a FILE failed; 2 usage error.\n"
    "\n"
    "Example:\n"
    "  hzl test Vendor.exe Setup.ex_\n";

const std::string infoHelp =
    "Usage: hzl info FILE...\n"
    "Shows each container's signature, unpacked size, stream size and ratio.\n"
    "\n"
    "Options:\n" +
    helpLine +
    "\n"
    "Exit status: 0 every FILE shown; 1 a FILE is not a container; 2 usage error.\n"
    "\n"
    "Example:\n"
    "  hzl info Setup.ex_\n";

const std::string listHelp =
    "Usage: hzl list EXE...\n"
    "Shows what each pre-installer carries: product, version, whether its\n"
    "Authenticode signature matches, and one line per payload row (resource, file\n"
    "name, packed or plain, sizes and ratio).\n"
    "\n"
    "Options:\n" +
    helpLine +
    "\n"
    "Exit status: 0 every EXE shown; 1 an EXE failed; 2 usage error.\n"
    "\n"
    "Example:\n"
    "  hzl list Vendor.exe\n";

const std::string extractHelp =
    "Usage: hzl extract [-o DIR] [-f] EXE\n"
    "Writes what the pre-installer EXE writes into its staging folder: each payload\n"
    "row under its file name, and Setup.exe expanded from Setup.ex_.\n"
    "\n"
    "Options:\n"
    "  -o DIR              the folder, created when missing (default: EXE's name\n"
    "                      with .extracted for its extension)\n"
    "  -f                  replace existing files in DIR\n" +
    helpLine +
    "\n"
    "Exit status: 0 extracted; 1 EXE failed (the rows written stay); 2 usage error.\n"
    "\n"
    "Example:\n"
    "  hzl extract -o staged Vendor.exe\n";

const std::string buildHelp =
    "Usage: hzl build MANIFEST -o OUT.exe [OPTION]...\n"
    "Makes a pre-installer from the stub and the payload MANIFEST describes, with\n"
    "no compiler: checks the manifest, its sources, the stub, the output\n"
    "and the signing setup, packs the packed rows, writes OUT.exe beside its name\n"
    "and renames it into place when complete; then prints what it carries.\n"
    "\n"
    "Options:\n"
    "  -o OUT.exe          the program to write\n"
    "  -f                  replace an existing OUT.exe\n"
    "  -l LEVEL            " + levelRange + " (default: " + std::to_string(lzh::MaxPackLevel) + ")\n"
    "  -j JOBS             files packed at once, 1 to " + std::to_string(MaxJobs) + " (default: one per processor)\n"
    "  --stub FILE         the pre-installer without its payload (default:\n"
    "                      preinstall-stub.exe beside hzl, else ../share/hzl/)\n"
    "  --payload-dir DIR   where the manifest's sources are (default: the\n"
    "                      manifest's folder)\n"
    "  --version X.Y.Z.W   the file and product version of the program\n"
    "  --icon FILE.ico     the program's icon\n"
    "  --cache DIR         keep packed files in DIR by content for the next build\n" +
    quietLine + helpLine +
    "\n"
    "Signing (Authenticode, SHA-256; one way):\n"
    "  --cert CERT.pem     the signer's certificate, with --key or --pkcs11-module\n"
    "  --key KEY           a PEM key file, or with --pkcs11-module a pkcs11: URI\n"
    "  --pkcs12 FILE.p12   certificate and key in one file\n"
    "  --pkcs11-module LIB the PKCS#11 library of a token or HSM that holds the key\n"
    "  --sign-command CMD  a command that signs the file in place, {} standing for\n"
    "                      its path\n"
    "  --password-file FILE\n"
    "                      its first line: the key's or file's password, or the PIN\n"
    "  --timestamp-url URL an RFC 3161 time stamp on every signature\n"
    "  --sign-timeout SECONDS\n"
    "                      how long signing one file may take, time stamp\n"
    "                      included, 1 to 3600 (default: 60)\n"
    "The programs among the sources are signed before they are packed, the\n"
    "pre-installer last. Every way but --sign-command needs osslsigncode, the\n"
    "PKCS#11 way also OpenSSL's PKCS#11 engine (libengine-pkcs11-openssl).\n"
    "\n"
    "The manifest is UTF-8 (a byte order mark is skipped) or UTF-16 with its byte\n"
    "order mark; its product's name and rows go into the stub's table, which\n"
    "takes 37 rows of 10-character resource and 20-character file names.\n"
    "\n"
    "SIGINT and SIGTERM (Ctrl-C) end a build with its children and work files.\n"
    "\n"
    "Exit status: 0 built; 1 the build failed or was stopped (an existing OUT.exe\n"
    "is left as it was); 2 usage error, or a refused manifest, input or signing setup (nothing\n"
    "is written).\n"
    "\n"
    "Example:\n"
    "  hzl build vendor.manifest -o Vendor.exe --payload-dir payload --cache cache\n";

const std::string manifestHelp =
    "Usage: hzl manifest MANIFEST [--table FILE.inc --stored DIR] [--payload-table FILE.rc]\n"
    "                    [--payload-dir DIR] [--check-stub] [SIGNING OPTION]...\n"
    "Checks MANIFEST as hzl build does, and writes what a stub built from source\n"
    "compiles in; each file is rewritten only when its content changes. With the\n"
    "signing options of hzl build (--cert, --key, --pkcs12, --pkcs11-module,\n"
    "--sign-command, --password-file, --timestamp-url) it checks the signing setup\n"
    "as hzl build does, before anything is built.\n"
    "\n"
    "Options:\n"
    "  --table FILE.inc    write the rows of the program's table\n"
    "  --stored DIR        with --table: the rows' files as the program carries them,\n"
    "                      each under its FILE-NAME, and Setup.exe, as hzl extract\n"
    "                      writes them; the table records their digests\n"
    "  --payload-table FILE.rc\n"
    "                      write the resource statement of the payload table\n"
    "  --payload-dir DIR   check the sources too, relative to DIR\n"
    "  --check-stub        check that the stub hzl build takes without --stub is\n"
    "                      there and is a stub (exit 2 naming it when not)\n"
 +
    helpLine +
    "\n"
    "The line \"product NAME\" (and optionally \"company NAME\"), then one row per\n"
    "line, in the order the files are written:\n"
    "  RESOURCE  FILE-NAME  STORED  SOURCE     (STORED: packed or plain)\n"
    "A field with blanks is written in double quotes (\"Read Me.txt\"). Blank lines\n"
    "and lines starting with # are ignored; one row must be the packed setup\n"
    "program Setup.ex_. The manifest is UTF-8 (a byte order mark is skipped)\n"
    "or UTF-16 with its byte order mark, with LF or CR LF line ends.\n"
    "\n"
    "Exit status: 0 the manifest is sound; 1 a file could not be written; 2 usage\n"
    "error, a refused manifest (each fault as MANIFEST:LINE: reason) or a refused\n"
    "signing setup.\n"
    "\n"
    "Example:\n"
    "  hzl manifest vendor.manifest --payload-dir payload\n";

}  // namespace

std::string OverviewHelp() {
    return "Usage: hzl COMMAND [OPTION]... FILE...\n"
           "Builds pre-installers from a manifest; packs files into \"!HZL\" containers\n"
           "and checks and expands them; looks inside built pre-installers.\n"
           "\n"
           "Commands:\n"
           "  build MANIFEST -o OUT.exe  a pre-installer from the stub and a payload\n"
           "  manifest MANIFEST          check a payload manifest\n"
           "  pack FILE...               pack each FILE into a container\n"
           "  unpack FILE                expand one container\n"
           "  test FILE...               check containers and pre-installers\n"
           "  info FILE...               show a container's sizes and ratio\n"
           "  list EXE...                show a pre-installer's payload and signature\n"
           "  extract EXE                write what a pre-installer writes\n"
           "\n"
           "  hzl COMMAND --help         a command's options, defaults and an example\n"
           "  hzl --help                 this text\n"
           "  hzl --version              hzl's version\n"
           "\n"
           "Exit status: 0 success; 1 a file failed; 2 usage error, or a refused\n"
           "manifest or input (nothing is written).\n"
           "\n"
           "Example:\n"
           "  hzl build vendor.manifest -o Vendor.exe && hzl test Vendor.exe\n";
}

std::string CommandHelp(Command command) {
    const std::pair<Command, const std::string*> pages[] = {
        {Command::Pack, &packHelp},       {Command::Unpack, &unpackHelp},
        {Command::Test, &testHelp},       {Command::Info, &infoHelp},
        {Command::List, &listHelp},       {Command::Extract, &extractHelp},
        {Command::Build, &buildHelp},     {Command::Manifest, &manifestHelp},
    };
    for (const auto& [pageCommand, page] : pages)
        if (pageCommand == command) return *page;
    return OverviewHelp();
}

}  // namespace hzl
