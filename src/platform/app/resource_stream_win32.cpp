#include "platform/app/resource_stream.h"

#include <windows.h>

#include "platform/app/file_stream.h"

namespace platform {

namespace {

// The resource's handle in the program's own module, or a failure naming it.
HRSRC FindOwnResource(const std::string& type, const std::string& name) {
    const HRSRC resource = FindResourceA(GetModuleHandleA(nullptr), name.c_str(), type.c_str());
    if (resource == nullptr) throw EResNotFound("Resource " + name + " not found");
    return resource;
}

HGLOBAL LoadOwnResource(HRSRC resource, const std::string& name) {
    const HGLOBAL data = LoadResource(GetModuleHandleA(nullptr), resource);
    if (data == nullptr) throw EResNotFound("Resource " + name + " not found");
    return data;
}

}  // namespace

ResourceStream::ResourceStream(const std::string& type, const std::string& name) {
    const HRSRC resource = FindOwnResource(type, name);
    data_ = LoadOwnResource(resource, name);
    memory_ = LockResource(data_);
    size_ = SizeofResource(GetModuleHandleA(nullptr), resource);
}

ResourceStream::~ResourceStream() { FreeResource(data_); }

void ResourceStream::SaveToFile(const std::string& path) const {
    FileStream file(path);
    if (size_ != 0) file.WriteBuffer(memory_, size_);
}

}  // namespace platform
