#pragma once

// The public image test suites live outside the repository, in the folder QUILTMARK_TESTDATA
// names. A test that reads one of them is skipped, saying what is missing, where the folder is
// not there (a configuration with QUILTMARK_REQUIRE_TEST_DATA=ON refuses to go on without it).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qm::test {

// Why the suite folder under the test data cannot be read, or empty when it can.
inline std::string missingTestData(const std::string& suite)
{
    const std::filesystem::path folder = std::filesystem::path(QUILTMARK_TESTDATA) / suite;
    if (std::filesystem::is_directory(folder)) return {};
    return "needs the image test suite " + suite + "/, not found in " + QUILTMARK_TESTDATA +
           " (configure with -DQUILTMARK_TESTDATA=<folder holding bmpsuite/, pngsuite/ and gif/>)";
}

}  // namespace qm::test

// Skips the running test when the suite folder is missing.
#define QM_SKIP_WITHOUT_TESTDATA(suite)                                                    \
    do {                                                                                   \
        const std::string qmMissingTestData = ::qm::test::missingTestData(suite);          \
        if (!qmMissingTestData.empty()) GTEST_SKIP() << qmMissingTestData;                 \
    } while (false)
