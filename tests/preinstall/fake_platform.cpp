#include "fake_platform.h"

#include <cstring>

#include "compress/expand.h"
#include "platform/app/application.h"
#include "platform/app/file_stream.h"
#include "platform/app/force_directories.h"
#include "platform/app/resource_stream.h"
#include "platform/app/shell_launch.h"
#include "platform/app/temp_path.h"

namespace fake {

Platform platform;

void Reset() { platform = Platform{}; }

namespace {

void Log(const std::string& call) { platform.calls.push_back(call); }

std::string Quoted(const char* text) {
    if (text == nullptr) return "null";
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    return quoted;
}

// The resource a fake ResourceStream stands for; ResourceStream keeps no name.
std::string openResource;

}  // namespace

}  // namespace fake

namespace platform {

Application application;

void Application::Initialize() { fake::Log("Initialize"); }

void Application::SetTitle(const std::string& title) {
    title_ = title;
    fake::Log("SetTitle " + title);
}

void Application::Run() { fake::Log("Run"); }

std::uint32_t QueryTempPath(std::uint32_t bufferLength, char* buffer) {
    fake::Log("GetTempPath " + std::to_string(bufferLength));
    const std::string& path = fake::platform.tempPath;
    if (path.size() < bufferLength) std::memcpy(buffer, path.c_str(), path.size() + 1);
    return fake::platform.tempResult.value_or(static_cast<std::uint32_t>(path.size()));
}

bool ForceDirectories(const std::string& path) {
    fake::Log("ForceDirectories " + path);
    if (fake::platform.forceDirectoriesRaises) throw rtl::Exception("Cannot create the folder \"" + path + "\"");
    return true;
}

ResourceStream::ResourceStream(const std::string& type, const std::string& name)
    : data_(nullptr), memory_(nullptr), size_(0) {
    fake::Log("FindResource " + type + " " + name);
    if (name == fake::platform.missingResource) throw EResNotFound("Resource " + name + " not found");
    fake::openResource = name;
}

ResourceStream::~ResourceStream() { fake::Log("ReleaseResource " + fake::openResource); }

void ResourceStream::SaveToFile(const std::string& path) const {
    fake::Log("SaveToFile " + path);
    if (path == fake::platform.uncreatableFile) throw EFCreateError("Cannot create file \"" + path + "\"");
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

std::int32_t ExpandCompressedFile() {
    fake::Log("Expand " + InFileName + " -> " + OutFileName);
    return fake::platform.expandResult;
}

}  // namespace compress
