#pragma once
// Setup.lst: what the setup program installs, in sections of key=value lines.
//
//   [Product]  Name=, Version= and Folder= (the install folder, relative to the
//              local application data folder, e.g. Vendra\Quorvel)
//   [Files]    one line per staged file: staged name=installed name,expand|copy
//   [Log]      File=, the name of the install log in the install folder
//
// The list is UTF-8 text (a leading byte-order mark is skipped), and so are the
// names taken from it; Setup.exe hands them to Windows as UTF-16. A line that is
// not UTF-8 is refused. Lines that start with ';' are comments, empty lines are
// ignored, blanks around names and values are dropped, and section and key names
// are matched without regard to case. Every section and key is required once; a
// list with anything else, or with a name that breaks the rules of setup_paths.h,
// is refused with an ESetupError that names the line.

#include <string>
#include <vector>

namespace setup {

enum class InstallAction { Expand, Copy };

struct FileEntry {
    std::string stagedName;     // the file in the staging folder
    std::string installedName;  // the file it becomes in the install folder
    InstallAction action;
    int line;                   // where Setup.lst lists it
};

struct SetupList {
    std::string productName;
    std::string version;
    std::string folder;         // relative; checked by RelativeFolderParts
    std::vector<FileEntry> files;  // in the order of the list
    std::string logName;
};

// Parses the text of Setup.lst. `listName` names the list in messages.
SetupList ParseSetupList(const std::string& text, const std::string& listName);

}  // namespace setup
