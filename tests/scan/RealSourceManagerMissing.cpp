// Built in place of the tests against the TWAIN Working Group's Source Manager when its source
// is not there to build it from.
#include <gtest/gtest.h>

TEST(RealSourceManager, NeedsTheSourceManagersSource)
{
    GTEST_SKIP() << "needs the TWAIN Source Manager's source, not found in " QUILTMARK_TWAIN_DSM
                    " (configure with -DQUILTMARK_TWAIN_DSM=<folder holding TWAIN_DSM/src>)";
}
