#pragma once
// What hzl list and hzl info say of a stub: that it is one (a program with the
// place of a payload table and no payload), and which table it carries, empty
// for the shipped stub.

#include <string>

namespace hzl {

// Prints what the stub at `path` is and carries and answers true; answers false,
// printing nothing, when the file is no stub. Raises EHzlError or pe::EPeError
// when a stub's table is damaged.
bool ReportStub(const std::string& path);

}  // namespace hzl
