#include <gtest/gtest.h>

#include "tests/support/OdbcSandbox.h"

namespace {
constexpr int kSkippedStatus = 77;  // SKIP_RETURN_CODE in tests/CMakeLists.txt
}

// Every test program runs inside a sandbox: nothing it does can reach the
// machine's ODBC files or the real home directory. A program whose every
// case was skipped (one that needs root, run by another user) exits with
// the status ctest counts as skipped rather than passed.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    OdbcSandbox sandbox;
    const int status = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    const bool allSkipped = run.skipped_test_count() > 0 && run.successful_test_count() == 0 &&
                            run.failed_test_count() == 0;
    return status == 0 && allSkipped ? kSkippedStatus : status;
}
