/*
 * Turns the facts of an install into log text and writes that text to the log file. The line
 * builders return strings that end in a bare line feed and touch no file, so the order of header,
 * step lines and result is left to the caller. InstallLog::Write is where the line ends become CR
 * LF.
 */
#include "install_log.h"

namespace setup {
namespace {

const char* ActionWord(InstallAction action) { return action == InstallAction::Expand ? "expand" : "copy"; }

std::string Bytes(std::int64_t count) { return " (" + std::to_string(count) + " bytes)"; }

}  // namespace

std::string LogHeader(const InstallPlan& plan) {
    return "Vendra Setup install log\n"
           "Product: " + plan.productName + " " + plan.version + "\n"
           "Folder: " + plan.installFolder + "\n";
}

std::string StepDoneLine(const InstallStep& step, std::int64_t stagedBytes, std::int64_t installedBytes) {
    return std::string(ActionWord(step.action)) + " " + step.stagedName + Bytes(stagedBytes) + " -> " +
           step.installedName + Bytes(installedBytes) + ": OK\n";
}

std::string StepFailedLine(const InstallStep& step, const std::string& message) {
    return std::string(ActionWord(step.action)) + " " + step.stagedName + " -> " + step.installedName +
           ": FAILED: " + message + "\n";
}

std::string ResultLine(bool succeeded, std::size_t filesInstalled, std::size_t filesListed) {
    return std::string("Result: ") + (succeeded ? "OK" : "FAILED") + ", " + std::to_string(filesInstalled) +
           " of " + std::to_string(filesListed) + " files installed\n";
}

void InstallLog::Write(const std::string& lines) {
    std::string windowsLines;
    for (const char c : lines) {
        // The carriage return goes in ahead of the line feed, so "OK\n" is written as "OK\r\n".
        // Text that already held CR LF would end up with two carriage returns.
        if (c == '\n') windowsLines += '\r';
        windowsLines += c;
    }
    file_.Write(windowsLines.data(), static_cast<std::int32_t>(windowsLines.size()));
}

}  // namespace setup
