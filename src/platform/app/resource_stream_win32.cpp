/*
 * Finds and loads a resource of the running program, then hands out a pointer into the module's
 * own memory, which SaveToFile writes out.
 */
#include "platform/app/resource_stream.h"

#include <windows.h>

#include "platform/app/file_stream.h"

namespace platform {

namespace {

// Names the resource as it was asked for.
[[noreturn]] void RaiseNotFound(const std::string& name) { throw EResNotFound("Resource " + name + " not found"); }

}  // namespace

ResourceStream::ResourceStream(const std::string& type, const std::string& name) {
    const HMODULE program = GetModuleHandleA(nullptr);
    const HRSRC resource = FindResourceA(program, name.c_str(), type.c_str());
    if (resource == nullptr) RaiseNotFound(name);
    // Both raises come before there is anything to release, as the destructor does not run when
    // the constructor throws.
    data_ = LoadResource(program, resource);
    if (data_ == nullptr) RaiseNotFound(name);
    memory_ = LockResource(data_);
    // The size comes from the found entry, not from the loaded data.
    size_ = SizeofResource(program, resource);
}

ResourceStream::~ResourceStream() { FreeResource(data_); }

void ResourceStream::SaveToFile(const std::string& path) const {
    FileStream file(path);
    if (size_ != 0) file.WriteBuffer(memory_, size_);
}

}  // namespace platform
