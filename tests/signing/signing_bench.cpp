// What signing adds to a build: hzl build of the sample payload, unsigned and
// then with each way of signing, with and without time stamps from the local
// time-stamp authority, each run a few times; prints the median wall time of
// each and its difference to the unsigned build. A benchmark, not a test: it
// prints figures and checks only that each build succeeded.
//
//   build/bin/signing_bench [RUNS]    (default 5; needs the Windows build)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "signing_environment.h"

namespace {

using namespace signing_test;

// Empty options mark the unsigned baseline, which main treats differently from the other rows.
struct Method {
    const char* name;
    std::vector<std::string> options;
};

// Needs runs to be at least 1, since the median is read from a vector with one entry per run. The
// options go after the fixed arguments, and each run writes to the same output.
double MedianBuildMilliseconds(const std::vector<std::string>& options, int runs, const std::string& output) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::string> command = {HZL_EXECUTABLE, "build",  SAMPLE_MANIFEST, "--payload-dir",
                                            SAMPLE_PAYLOAD_DIR, "--stub", PREINSTALL_WIN32_BIN_DIR "/preinstall.exe",
                                            "-f", "-o", output};
        command.insert(command.end(), options.begin(), options.end());
        const auto start = std::chrono::steady_clock::now();
        const hzl::SignerResult result = RunTool(command);
        // The clock stops before the status is looked at, so the figure covers starting the tool,
        // the build and collecting its output.
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (result.exitStatus != 0) {
            std::fprintf(stderr, "signing_bench: the build failed:\n%s\n", result.output.c_str());
            // One failed build ends the whole benchmark, as a median over failed runs would mean
            // nothing. std::exit still destroys static objects, the shared environment among them.
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    // With 5 runs this is times[2], the middle one; with 4 it is also times[2], the slower of the
    // two middle ones.
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, and max raises that, like a negative count, to
    // 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!std::filesystem::exists(PREINSTALL_WIN32_BIN_DIR "/preinstall.exe")) {
        std::fprintf(stderr, "signing_bench: no Windows build in " PREINSTALL_WIN32_BIN_DIR "\n");
        return 1;
    }
    const SigningEnvironment& e = Environment();
    const std::string cache = e.folder.PathOf("cache");
    // The unsigned entry has to stay first, because the later rows subtract the time it stores. In
    // the signing command, && keeps the mv from replacing the program when osslsigncode fails.
    const std::vector<Method> methods = {
        {"unsigned", {}},
        {"PEM key file", {"--cert", e.cert, "--key", e.key}},
        {"PKCS#12 file", {"--pkcs12", e.pkcs12, "--password-file", e.passwordFile}},
        {"PKCS#11 token (SoftHSM2)",
         {"--pkcs11-module", SoftHsmModule, "--key", e.token->KeyUri(), "--cert", e.token->Certificate(),
          "--password-file", e.token->PinFile()}},
        {"signing command",
         {"--sign-command", "osslsigncode sign -pkcs12 " + e.pkcs12 + " -readpass " + e.passwordFile +
                                " -h sha256 -in {} -out {}.new && mv {}.new {}"}},
    };
    std::printf("hzl build of the sample payload (16 rows, 5 programs: 4 inside, the result), median of %d runs,\n"
                "with a container cache: unsigned rows come from it, while the signed programs differ from\n"
                "run to run (signing time, time stamp) and are packed again, which is part of what signing adds\n\n",
                runs);
    std::printf("%-26s %14s %12s %22s %12s\n", "method", "build ms", "+ signing", "with time stamps ms", "+ signing");
    double unsigned_ms = 0;
    for (const Method& method : methods) {
        std::vector<std::string> options = method.options;
        // The methods share one cache folder, so rows packed during the unsigned builds can be
        // reused by the signed ones.
        options.insert(options.end(), {"--cache", cache});
        const double plain = MedianBuildMilliseconds(options, runs, e.folder.PathOf("bench.exe"));
        if (method.options.empty()) {
            unsigned_ms = plain;
            std::printf("%-26s %14.0f\n", method.name, plain);
            continue;
        }
        // Added only after the plain measurement, so the second one differs from it by the time
        // stamps alone.
        options.insert(options.end(), {"--timestamp-url", e.timeStamps->Url()});
        const double stamped = MedianBuildMilliseconds(options, runs, e.folder.PathOf("bench.exe"));
        // Both differences are to the unsigned build: 900 unsigned, 1200 plain and 1500 stamped
        // print 300 and 600.
        std::printf("%-26s %14.0f %12.0f %22.0f %12.0f\n", method.name, plain, plain - unsigned_ms, stamped,
                    stamped - unsigned_ms);
    }
    return 0;
}
