/*
 * Points the expansion's global file names into the scratch folder and examines the outcome of a
 * run.
 */
#include "expansion_fixture.h"

#include <typeinfo>

#include "compress/expand.h"

namespace compress_test {

ExpansionTest::ExpansionTest() {
    compress::InFileName = folder.PathOf(InputName);
    compress::OutFileName = folder.PathOf(OutputName);
}

std::optional<ExpansionTest::Raised> ExpansionTest::FailureOfUnguarded() {
    try {
        // A result other than 1 is recorded as a test failure, but the caller still receives
        // nothing.
        EXPECT_EQ(compress::ExpandFileUnguarded(), 1);
        return std::nullopt;
    } catch (const rtl::Exception& failure) {
        // Caught by reference, the failure keeps its derived type, which typeid and ClassName then
        // report.
        return Raised{failure.Message(), typeid(failure), failure.ClassName()};
    }
}

// Sees only calls that went through `faults`, so that object must exist before the expansion
// starts.
void ExpansionTest::ExpectEverythingReleased(const test_support::RoutineFaults& faults) {
    EXPECT_TRUE(faults.OpenFiles().empty()) << faults.OpenFiles().size() << " file(s) left open";
    EXPECT_TRUE(faults.HeldBlocks().empty()) << faults.HeldBlocks().size() << " block(s) left held";
    EXPECT_EQ(faults.StrayCloses(), 0);
    EXPECT_EQ(faults.StrayFrees(), 0);
    EXPECT_EQ(compress::InBuffer, nullptr);
    EXPECT_EQ(compress::OutBuffer, nullptr);
}

}  // namespace compress_test
