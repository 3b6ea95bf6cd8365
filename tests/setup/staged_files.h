#pragma once
// Staging and install folders of a test's own for running the install over real
// files on Linux, with containers made by the encoder.

#include <optional>
#include <string>

#include "containers.h"
#include "install_run.h"
#include "scratch_folder.h"

namespace setup_test {

using test_support::Bytes;

Bytes BytesOf(const std::string& text);
std::string TextOf(const Bytes& bytes);

using compress_test::PackedContainer;
using compress_test::SampleContent;

// Creates one folder with mkdir; true when it exists afterwards.
bool CreatePosixFolder(const std::string& path);

// A scratch folder with a staging folder "stage" and a local application data
// folder "local" in it; paths use '/'.
class StagedFolders {
public:
    StagedFolders();
    std::string StagingFolder() const { return scratch_.PathOf("stage"); }
    std::string LocalAppData() const { return scratch_.PathOf("local"); }

    void Stage(const std::string& name, const Bytes& content) const { scratch_.WriteFile("stage/" + name, content); }
    // An installed file below the local application data folder, e.g. "Vendra/Quorvel/Readme.txt".
    std::optional<Bytes> Installed(const std::string& relativePath) const {
        return scratch_.ReadFile("local/" + relativePath);
    }
    void PutInstalled(const std::string& relativePath, const Bytes& content) const {
        scratch_.WriteFile("local/" + relativePath, content);
    }

private:
    test_support::ScratchFolder scratch_;
};

}  // namespace setup_test
