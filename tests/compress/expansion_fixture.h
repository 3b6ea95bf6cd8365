#pragma once
// A fixture for expansions through real files in a scratch folder: the input
// "Setup.ex_" and the output "Setup.exe" in it, and the checks that every
// expansion must pass, whatever its outcome.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <typeindex>

#include "containers.h"
#include "routine_faults.h"
#include "scratch_folder.h"

namespace compress_test {

inline constexpr const char* InputName = "Setup.ex_";
inline constexpr const char* OutputName = "Setup.exe";

class ExpansionTest : public ::testing::Test {
protected:
    ExpansionTest();

    void WriteInput(const Bytes& content) const { folder.WriteFile(InputName, content); }
    std::optional<Bytes> Output() const { return folder.ReadFile(OutputName); }

    // What left ExpandFileUnguarded: the failure's message, its dynamic type and
    // the class name it reports.
    struct Raised {
        std::string message;
        std::type_index type;
        std::string className;
    };

    // Runs ExpandFileUnguarded; the failure that left it, or nothing when it
    // returned 1.
    static std::optional<Raised> FailureOfUnguarded();

    // No file left open, no block left held, nothing closed or freed twice, and
    // both buffer variables cleared.
    static void ExpectEverythingReleased(const test_support::RoutineFaults& faults);

    test_support::ScratchFolder folder;
};

}  // namespace compress_test
