#pragma once
// Packing the packed rows for `hzl build`: each source becomes a container, packed
// by a child process of this very program ("hzl pack"), as many at once as the
// build may run, the largest first (a single one in this process). Containers
// are kept by content: the name of each is the SHA-256 of the source's bytes, the
// level and the encoder (the hash of its sources), so a rebuild packs only what
// changed when the store is a cache folder (--cache); without one the containers
// live in a private work folder removed afterwards.
//
// What the store hands out it can vouch for: the packer hashes the bytes it
// packs and fails when they are not those the name was made from (the source
// changed in between); beside each container lies the SHA-256 of its bytes as it
// was made, and a container is taken again only when it still hashes to that and
// its header states the source's size. One that does not is packed anew, and the
// build says so on stderr.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "release/build_sources.h"

namespace hzl {

// Told as the packing goes on: the source being packed (of several at once,
// the largest under way) and the bytes of the sources to pack done so far, of all.
using PackingProgress =
    std::function<void(const std::string& source, std::uint64_t doneBytes, std::uint64_t totalBytes)>;

struct PackedContainer {
    std::string path;        // the container file
    std::uint64_t size = 0;  // its bytes
    bool reused = false;     // found in the cache, not packed now
};

class ContainerStore {
public:
    // `cacheDir` empty: nothing is kept. A cache folder is created when missing
    // and refused when another account owns it or may write to it.
    explicit ContainerStore(const std::string& cacheDir);
    ContainerStore(const ContainerStore&) = delete;
    ContainerStore& operator=(const ContainerStore&) = delete;
    ~ContainerStore();

    // The containers of `sources`, in order, at `level`, packing at most `jobs`
    // at once; `progress` may be empty. Raises EHzlError naming the source whose
    // packing failed.
    std::vector<PackedContainer> Pack(const std::vector<SourceFile>& sources, int level, unsigned jobs,
                                      const PackingProgress& progress = {});

private:
    std::string Keep(const std::string& path);  // notes a work file to remove

    std::string workFolder_;
    std::string storeFolder_;
    std::vector<std::string> workFiles_;
};

}  // namespace hzl
