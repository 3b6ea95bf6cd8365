// What hzl build writes, read with a reader of the test's own rather than
// src/pe, and held against the stub it started from (compiled by the linker,
// not written by hzl): every directory of the resource tree lists its named
// entries first, in code-unit order, then its numbered ones ascending; the
// resource data directory covers the resource section and every resource's
// data; the section stays readable initialised data, never executable; the
// stub's own resources come through byte for byte; and the version strings that
// --version sets state their length with the terminating zero and carry it.

#include <map>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "build_fixture.h"
#include "test_files.h"

namespace hzl_build_test {
namespace {

constexpr std::uint32_t MemoryExecute = 0x20000000, MemoryRead = 0x40000000, ContainsCode = 0x20,
                        InitializedData = 0x40;

std::uint32_t U16(const Bytes& bytes, std::uint64_t at) {
    if (at + 2 > bytes.size()) throw std::runtime_error("read past the end at " + std::to_string(at));
    return bytes[at] | bytes[at + 1] << 8;
}
std::uint32_t U32(const Bytes& bytes, std::uint64_t at) { return U16(bytes, at) | U16(bytes, at + 2) << 16; }

struct SectionHeader {
    std::string name;
    std::uint32_t virtualSize, virtualAddress, rawSize, rawOffset, characteristics;
};

// The headers a loader reads: the resource data directory and the sections.
struct Headers {
    std::uint32_t resourceAddress = 0, resourceSize = 0;
    std::vector<SectionHeader> sections;
    const SectionHeader& Resources() const {
        for (const SectionHeader& section : sections)
            if (section.virtualAddress == resourceAddress) return section;
        throw std::runtime_error("no section starts at the resource directory");
    }
};

Headers ReadHeaders(const Bytes& file) {
    const std::uint32_t pe = U32(file, 0x3C);
    if (U32(file, pe) != 0x4550) throw std::runtime_error("no PE signature");
    const std::uint32_t count = U16(file, pe + 6), optionalSize = U16(file, pe + 20), optional = pe + 24;
    if (U16(file, optional) != 0x10B) throw std::runtime_error("not PE32");
    Headers headers;
    headers.resourceAddress = U32(file, optional + 96 + 8 * 2);
    headers.resourceSize = U32(file, optional + 96 + 8 * 2 + 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = optional + optionalSize + 40ull * i;
        std::string name(reinterpret_cast<const char*>(&file.at(at)), 8);
        name.resize(name.find('\0') == std::string::npos ? 8 : name.find('\0'));
        headers.sections.push_back(
            {name, U32(file, at + 8), U32(file, at + 12), U32(file, at + 16), U32(file, at + 20), U32(file, at + 36)});
    }
    return headers;
}

// A key of the tree as the test shows it: "FILE", or "#16".
using Path = std::tuple<std::string, std::string, std::string>;

// Walks the resource tree, checking the order of every directory on the way;
// returns each resource's bytes by its type, name and language.
class TreeWalk {
public:
    TreeWalk(const Bytes& file, const Headers& headers)
        : file_(file), section_(headers.Resources()), base_(headers.resourceAddress) {}

    std::map<Path, Bytes> Resources() {
        Walk(0, 0, {});
        return resources_;
    }

private:
    std::uint32_t At(std::uint32_t offset) const { return section_.rawOffset + offset; }

    std::u16string NameAt(std::uint32_t offset) const {
        const std::uint32_t length = U16(file_, At(offset));
        std::u16string name;
        for (std::uint32_t i = 0; i < length; ++i) name += static_cast<char16_t>(U16(file_, At(offset + 2 + 2 * i)));
        return name;
    }

    void Walk(std::uint32_t directory, int depth, std::vector<std::string> keys) {
        ASSERT_LT(depth, 3);
        const std::uint32_t named = U16(file_, At(directory + 12)), numbered = U16(file_, At(directory + 14));
        std::u16string lastName;
        std::uint32_t lastNumber = 0;
        for (std::uint32_t i = 0; i < named + numbered; ++i) {
            const std::uint32_t entry = directory + 16 + 8 * i;
            const std::uint32_t id = U32(file_, At(entry)), target = U32(file_, At(entry + 4));
            const bool isName = (id & 0x80000000u) != 0;
            ASSERT_EQ(isName, i < named) << "entry " << i << " of the directory at " << directory;
            std::string key;
            if (isName) {
                const std::u16string name = NameAt(id & 0x7FFFFFFF);
                if (i > 0) {
                    EXPECT_LT(lastName, name) << "names out of order in the directory at " << directory;
                }
                lastName = name;
                key.assign(name.begin(), name.end());
            } else {
                if (i > named) {
                    EXPECT_LT(lastNumber, id) << "numbers out of order in the directory at " << directory;
                }
                lastNumber = id;
                key = "#" + std::to_string(id);
            }
            std::vector<std::string> path = keys;
            path.push_back(key);
            if ((target & 0x80000000u) != 0) {
                ASSERT_LT(depth, 2) << "a directory below the language level";
                Walk(target & 0x7FFFFFFF, depth + 1, path);
                continue;
            }
            ASSERT_EQ(depth, 2) << "data above the language level";
            const std::uint32_t address = U32(file_, At(target)), size = U32(file_, At(target + 4));
            EXPECT_GE(address, base_);
            EXPECT_LE(std::uint64_t{address} + size, std::uint64_t{base_} + section_.virtualSize);
            const std::uint64_t start = At(address - base_);
            resources_[{path[0], path[1], path[2]}] = Bytes(file_.begin() + static_cast<std::ptrdiff_t>(start),
                                                            file_.begin() + static_cast<std::ptrdiff_t>(start + size));
        }
    }

    const Bytes& file_;
    const SectionHeader& section_;
    std::uint32_t base_;
    std::map<Path, Bytes> resources_;
};

// The block of the version resource whose key is `key`: its stated length,
// value length and type, and its value's bytes.
struct VersionString {
    std::uint32_t length = 0, valueLength = 0, type = 0;
    std::u16string value;
};

VersionString FindVersionString(const Bytes& resource, const std::u16string& key) {
    Bytes needle;
    for (const char16_t unit : key) needle.insert(needle.end(), {static_cast<std::uint8_t>(unit), 0});
    needle.insert(needle.end(), {0, 0});
    const auto found = std::search(resource.begin(), resource.end(), needle.begin(), needle.end());
    if (found == resource.end()) throw std::runtime_error("no version string of that key");
    const std::size_t block = static_cast<std::size_t>(found - resource.begin()) - 6;
    VersionString text{U16(resource, block), U16(resource, block + 2), U16(resource, block + 4), {}};
    const std::size_t value = (block + 6 + needle.size() + 3) & ~std::size_t{3};
    for (std::size_t at = value; at < block + text.length; at += 2) text.value += static_cast<char16_t>(U16(resource, at));
    return text;
}

TEST_F(BuildTest, ResourceLayoutIsWhatALoaderExpects) {
    const hzl_test::ProcessResult built =
        Hzl({"build", SAMPLE_MANIFEST, "--payload-dir", kPayloadDir, "--stub", kStub, "-o", "Vendra.exe",
             "--version", "2.30.400.65535"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const Bytes output = Read("Vendra.exe"), stub = hzl_test::FileBytes(kStub);
    const Headers headers = ReadHeaders(output), stubHeaders = ReadHeaders(stub);

    const SectionHeader& section = headers.Resources();
    EXPECT_EQ(headers.resourceSize, section.virtualSize);
    EXPECT_LE(section.virtualSize, section.rawSize);
    EXPECT_EQ(section.characteristics, stubHeaders.Resources().characteristics);
    EXPECT_EQ(section.characteristics & (MemoryRead | InitializedData), MemoryRead | InitializedData);
    EXPECT_EQ(section.characteristics & (MemoryExecute | ContainsCode), 0u);

    std::map<Path, Bytes> resources = TreeWalk(output, headers).Resources();
    const std::map<Path, Bytes> stubResources = TreeWalk(stub, stubHeaders).Resources();
    ASSERT_FALSE(HasFailure());
    for (int row = 1; row <= 16; ++row)
        EXPECT_EQ(resources.erase({"FILE", "TEST" + std::to_string(row), "#1031"}), 1u) << "row " << row;
    const Path version = {"#16", "#1", "#1033"};
    ASSERT_TRUE(resources.contains(version) && stubResources.contains(version));
    for (const std::u16string key : {u"FileVersion", u"ProductVersion"}) {
        const VersionString text = FindVersionString(resources.at(version), key);
        EXPECT_EQ(text.type, 1u);
        EXPECT_EQ(text.valueLength, 15u);  // the characters with the terminating zero
        EXPECT_EQ(text.value, std::u16string(u"2.30.400.65535") + u'\0');
    }
    resources.erase(version);
    // The rows for the tools, which the build writes from the manifest.
    EXPECT_EQ(resources.erase({"#10", "PAYLOADTABLE", "#1031"}), 1u);
    std::map<Path, Bytes> stubOthers = stubResources;
    stubOthers.erase(version);
    EXPECT_EQ(resources, stubOthers);
}

}  // namespace
}  // namespace hzl_build_test
