#include "preinstall/extract_resource.h"

#include "platform/app/resource_stream.h"
#include "runtime/crc32.h"

namespace preinstall {

bool ExtractResourceToFile(const std::string& type, const std::string& name, const std::string& path,
                           std::uint32_t digest) {
    const platform::ResourceStream resource(type, name);
    if (rtl::Crc32(resource.Memory(), resource.Size()) != digest) return false;
    // The file is closed inside SaveToFile, before the resource is released here.
    resource.SaveToFile(path);
    return true;
}

}  // namespace preinstall
