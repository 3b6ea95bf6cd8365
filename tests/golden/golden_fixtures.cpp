/*
 * Builds paths under GOLDEN_DIR, a string fixed at compile time, and reads the named file whole,
 * afresh on each call.
 */
#include "golden_fixtures.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace golden {
namespace {

Bytes ReadWhole(const std::string& path) {
    // Binary mode, since text mode on Windows would alter line-end bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the golden file " + path);
    // The {} becomes the end-of-stream iterator; an empty file gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string ContainerPath(const std::string& name) { return std::string(GOLDEN_DIR) + "/" + name + ".hzl"; }

Bytes Container(const std::string& name) { return ReadWhole(ContainerPath(name)); }

Bytes ExpectedOutput(const std::string& name) { return ReadWhole(std::string(GOLDEN_DIR) + "/" + name + ".out"); }

}  // namespace golden
