// test_preinstaller OUT NAME=FILE:STORED...: writes a pre-installer built by
// pe_builder whose rows are the given files, each a FILE resource named NAME,
// written under FILE's own name and stored as "packed" or "plain", for
// scripts that need one of any size (scripts/bench-hzl.sh). The program file
// has no code: hzl reads it, Windows would not run it.
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pe_builder.h"
#include "test_files.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT NAME=FILE:packed|plain...\n", argv[0]);
        return 2;
    }
    try {
        std::vector<hzl_test::BuiltResource> resources;
        std::string rows;
        for (int i = 2; i < argc; ++i) {
            const std::string row = argv[i];
            const std::size_t equals = row.find('='), colon = row.rfind(':');
            if (equals == std::string::npos || colon == std::string::npos || colon < equals)
                throw std::runtime_error("not NAME=FILE:STORED: " + row);
            const std::string name = row.substr(0, equals), path = row.substr(equals + 1, colon - equals - 1);
            const std::string fileName = path.substr(path.find_last_of('/') + 1);
            rows += name + "\t" + fileName + "\t" + row.substr(colon + 1) + "\n";
            std::string upper = name;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            resources.push_back({"FILE", upper, 1031, hzl_test::FileBytes(path)});
        }
        resources.push_back(hzl_test::PayloadTableResource(rows));
        const hzl_test::Bytes file = hzl_test::BuildPe(resources).bytes;
        std::ofstream out(argv[1], std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.what());
        return 1;
    }
    return 0;
}
