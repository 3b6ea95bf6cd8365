#include "preinstall/extract_resource.h"

#include "platform/app/resource_stream.h"

namespace preinstall {

bool ExtractResourceToFile(const std::string& type, const std::string& name, const std::string& path) {
    const platform::ResourceStream resource(type, name);
    // The file is closed inside SaveToFile, before the resource is released here.
    resource.SaveToFile(path);
    return true;
}

}  // namespace preinstall
