#pragma once
// A resource of the program's own module, read in place.
//
// The constructor locates the resource by name and type (both given as names;
// the lookup ignores case) and loads it; the bytes stay where the loader put
// them and are never copied. The destructor releases the resource.

#include <cstdint>
#include <string>

#include "runtime/exception.h"

namespace platform {

RTL_DECLARE_EXCEPTION(EResNotFound);  // names the resource as it was asked for

class ResourceStream {
public:
    ResourceStream(const std::string& type, const std::string& name);
    ~ResourceStream();
    ResourceStream(const ResourceStream&) = delete;
    ResourceStream& operator=(const ResourceStream&) = delete;

    const void* Memory() const { return memory_; }
    std::uint32_t Size() const { return size_; }

    // Writes the resource's bytes to `path` through a FileStream in create mode,
    // with one write of the whole size (none for an empty resource), and closes
    // the file before returning or raising (EFCreateError, EWriteError).
    void SaveToFile(const std::string& path) const;

private:
    void* data_;           // the loaded resource, released by the destructor
    const void* memory_;   // its bytes inside the loaded module
    std::uint32_t size_;
};

}  // namespace platform
