#include "release/output_names.h"

#include "system/host_system.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

// Where the last path component starts.
std::size_t BaseNameStart(const std::string& path) {
    std::size_t start = path.size();
    while (start > 0 && !IsPathSeparator(path[start - 1])) --start;
    return start;
}

}  // namespace

std::string PackedName(const std::string& inputPath) {
    const std::size_t base = BaseNameStart(inputPath);
    if (base == inputPath.size()) throw EHzlError("no file name to derive an output name from; give -o");
    if (inputPath.back() == '_') throw EHzlError("name already ends in '_' (packed already?); give -o");
    const std::size_t dot = inputPath.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > base && dot + 1 < inputPath.size();
    if (hasExtension) return inputPath.substr(0, inputPath.size() - 1) + "_";
    if (inputPath.back() == '.' && inputPath.size() - 1 > base) return inputPath + "_";
    return inputPath + "._";
}

std::string UnpackedName(const std::string& containerPath) {
    const std::size_t base = BaseNameStart(containerPath);
    const bool endsInDotUnderscore = containerPath.size() >= base + 3 &&
                                     containerPath.compare(containerPath.size() - 2, 2, "._") == 0;
    if (!endsInDotUnderscore)
        throw EHzlError("cannot tell the original name (the '_' replaced a letter); give -o");
    return containerPath.substr(0, containerPath.size() - 2);
}

}  // namespace hzl
