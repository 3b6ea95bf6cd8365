#include "fake_platform.h"

#include <cstring>

#include "compress/expand.h"
#include "pe/table_place.h"
#include "platform/app/ansi_text.h"
#include "platform/app/application.h"
#include "platform/app/file_stream.h"
#include "platform/app/force_directories.h"
#include "platform/app/held_folder.h"
#include "platform/app/resource_stream.h"
#include "platform/app/session_mutex.h"
#include "platform/app/shell_launch.h"
#include "platform/app/short_path.h"
#include "platform/app/temp_path.h"
#include "platform/app/token_elevation.h"
#include "platform/file_io.h"
#include "preinstall/payload_table.h"
#include "runtime/crc32.h"

namespace fake {

Platform platform;

const std::vector<std::pair<std::string, std::string>> tableRows = {
    {"Test1", "Quorvel.ex_"},    {"Test2", "Vigil.ex_"},      {"Test3", "Quorvel.ch_"},
    {"Test4", "HintList.tx_"},   {"Test5", "Readme.txt"},     {"Test6", "Chime.wav"},
    {"Test7", "Terms.txt"},      {"Test8", "Scan32.dl_"},     {"Test9", "HolidayD.da_"},
    {"Test10", "HolidayA.da_"},  {"Test11", "HolidayCH.da_"}, {"Test12", "Quotes.da_"},
    {"Test13", "TripPrep.chkl"}, {"Test14", "GearList.chkl"}, {"Test15", "Setup.ex_"},
    {"Test16", "Setup.lst"},
};

namespace {

constexpr std::uint32_t kSetupDigest = 0x5E7D1E5E;  // of the Setup.exe the expansion writes when sound

void Log(const std::string& call) { platform.calls.push_back(call); }

// A null pointer is logged as a bare null and an empty string as a pair of quotes, so the log
// tells them apart.
std::string Quoted(const char* text) {
    if (text == nullptr) return "null";
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    return quoted;
}

// The resource a fake ResourceStream stands for; ResourceStream keeps no name.
std::string openResource;
std::string openResourceBytes;

// The folder that ForceDirectories failed to create; nothing can be created in it.
std::string missingFolder;

// For the call log: UTF-8 of the Basic Multilingual Plane, which the tests' texts keep to.
std::string Utf8(const std::u16string& text) {
    std::string utf8;
    for (const char16_t c : text) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes from U+0800 on: U+20AC gives E2 82 AC.
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

bool RemoveFile(const char* path) {
    Log(std::string("DeleteFile ") + path);
    return !platform.setupUndeletable;
}

}  // namespace

void Reset() {
    platform = Platform{};
    missingFolder.clear();
    ::platform::fileRoutines.remove = RemoveFile;
}

}  // namespace fake

namespace platform {

Application application;

void Application::Initialize() { fake::Log("Initialize"); }

void Application::SetTitle(const std::string& title) {
    title_ = title;
    fake::Log("SetTitle " + title);
}

void Application::Run() { fake::Log("Run"); }

bool ClaimSessionMutex(const std::string& name) {
    fake::Log("ClaimSessionMutex " + name);
    return !fake::platform.otherRunHoldsMutex;
}

std::uint32_t QueryTempPath(std::uint32_t bufferLength, char16_t* buffer) {
    fake::Log("GetTempPath " + std::to_string(bufferLength));
    const std::u16string& path = fake::platform.tempPath;
    if (path.size() < bufferLength) std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    return fake::platform.tempResult.value_or(static_cast<std::uint32_t>(path.size()));
}

AnsiText ToAnsi(const std::u16string& wide) {
    AnsiText ansi{"", true};
    for (const char16_t c : wide) {
        // Works per UTF-16 unit: U+00E9 becomes the byte E9, U+20AC a question mark. One such loss
        // keeps lossless false for the whole text. This call is not logged.
        ansi.text += c <= 0xFF ? static_cast<char>(c) : '?';
        ansi.lossless = ansi.lossless && c <= 0xFF;
    }
    return ansi;
}

std::u16string ShortPathName(const std::u16string& path) {
    fake::Log("GetShortPathName " + fake::Utf8(path));
    const auto found = fake::platform.shortPaths.find(path);
    return found == fake::platform.shortPaths.end() ? u"" : found->second;
}

std::u16string FinalFolderPath(const std::u16string& path) {
    fake::Log("FinalFolderPath " + fake::Utf8(path));
    const auto found = fake::platform.finalPaths.find(path);
    return found == fake::platform.finalPaths.end() ? path : found->second;
}

std::vector<WayFolder> ReadWay(const std::string& folder) {
    fake::Log("ReadWay " + folder);
    return fake::platform.way;
}

FolderState HoldFolder(const std::string& path) {
    fake::Log("HoldFolder " + path);
    // Takes precedence over stagingFolder, so a folder that could not be created is never reported
    // as held.
    if (fake::platform.forceDirectoriesFails) return {false, false, false, FolderOwner::Unknown, false};
    return fake::platform.stagingFolder;
}

bool TokenIsElevated() {
    fake::Log("TokenIsElevated");
    return fake::platform.elevated;
}

bool ForceDirectories(const std::string& path, NewFolderRights rights) {
    fake::Log("ForceDirectories " + path + (rights == NewFolderRights::Private ? " private" : " inherited"));
    if (fake::platform.forceDirectoriesRaises) throw rtl::Exception("Cannot create the folder \"" + path + "\"");
    if (fake::platform.forceDirectoriesFails) fake::missingFolder = path + "\\";
    return !fake::platform.forceDirectoriesFails;
}

ResourceStream::ResourceStream(const std::string& type, const std::string& name)
    : data_(nullptr), memory_(nullptr), size_(0) {
    fake::Log("FindResource " + type + " " + name);
    if (name == fake::platform.missingResource) throw EResNotFound("Resource " + name + " not found");
    fake::openResource = name;
    // The bytes stay in place while the resource is open, as a loaded module's do.
    fake::openResourceBytes = name == fake::platform.damagedResource ? name + "!" : name;
    memory_ = fake::openResourceBytes.data();
    size_ = static_cast<std::uint32_t>(fake::openResourceBytes.size());
}

ResourceStream::~ResourceStream() { fake::Log("ReleaseResource " + fake::openResource); }

void ResourceStream::SaveToFile(const std::string& path) const {
    fake::Log("SaveToFile " + path);
    // Searching back from position 0 can match only at the start of the path. The empty check is
    // needed because an empty prefix would match every path.
    const bool inMissingFolder = !fake::missingFolder.empty() && path.rfind(fake::missingFolder, 0) == 0;
    if (path == fake::platform.uncreatableFile || inMissingFolder) {
        throw EFCreateError("Cannot create file \"" + path + "\"");
    }
}

bool PutNewEmptyFile(const std::string& path) {
    fake::Log("PutNewEmptyFile " + path);
    if (fake::platform.linkAtSetup) throw EFCreateError("Cannot create file \"" + path + "\": a link");
    return true;
}

void ConfineFileRoutinesToHeldFolder() { fake::Log("ConfineFiles"); }

std::string HeldFilePath(const std::string& path) {
    fake::Log("HeldFilePath " + path);
    const auto found = fake::platform.heldFilePaths.find(path);
    return found == fake::platform.heldFilePaths.end() ? path : found->second;
}

std::intptr_t ShellExecuteFile(void* ownerWindow, const char* verb, const char* file, const char* parameters,
                           const char* directory, int showCommand) {
    fake::Log("ShellExecute " + std::string(ownerWindow == nullptr ? "0" : "window") + " " + fake::Quoted(verb) +
              " " + fake::Quoted(file) + " " + fake::Quoted(parameters) + " " + fake::Quoted(directory) + " " +
              std::to_string(showCommand));
    return fake::platform.shellResult;
}

}  // namespace platform

namespace compress {

std::string InFileName;
std::string OutFileName;
std::string LastFailureMessage;

std::uint32_t WrittenDigest = 0;
bool KeepWrittenDigest = false;

std::int32_t ExpandCompressedFile() {
    fake::Log("Expand " + InFileName + " -> " + OutFileName);
    LastFailureMessage = fake::platform.expandFailure;
    WrittenDigest = fake::platform.setupDamaged ? ~fake::kSetupDigest : fake::kSetupDigest;
    return fake::platform.expandResult;
}

}  // namespace compress

namespace preinstall {

std::span<const std::uint8_t> TablePlace() {
    static const std::vector<std::uint8_t> place = [] {
        pe::PlacedTable table{"Vendra", {}, fake::kSetupDigest};
        for (const auto& [resource, file] : fake::tableRows)
            table.rows.push_back({resource, file, rtl::Crc32(resource.data(), resource.size())});
        return pe::EncodeTable(table);
    }();
    return place;
}

}  // namespace preinstall
