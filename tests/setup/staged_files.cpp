#include "staged_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "compress/container_format.h"
#include "lzh/pack.h"
#include "support/memory_stream.h"

namespace setup_test {

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes PackedContainer(const Bytes& content) {
    memory_stream::SetInput(content);
    lzh::LZHPack(lzh::MaxPackLevel, memory_stream::Source, memory_stream::Sink);
    Bytes container;
    const auto putField = [&](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) container.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    putField(compress::LZHSignature);
    putField(static_cast<std::uint32_t>(content.size()));
    container.insert(container.end(), memory_stream::Output().begin(), memory_stream::Output().end());
    return container;
}

Bytes SampleContent(std::size_t size) {
    const std::string line = "Neujahr|01-01|ALL|public; Ostermontag|Easter+1|ALL|public; ";
    Bytes content;
    for (std::size_t i = 0; content.size() < size; ++i) {
        content.push_back(static_cast<std::uint8_t>(line[i % line.size()] + (i / 977) % 3));
    }
    return content;
}

bool CreatePosixFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

StagedFolders::StagedFolders() {
    std::filesystem::create_directory(scratch_.PathOf("stage"));
    std::filesystem::create_directory(scratch_.PathOf("local"));
}

}  // namespace setup_test
