/*
 * Checks that errorBoxText adds a full stop only when the last character's code is above that of
 * the dot (46), so "/" (47) gets one, "-" (45) does not, and empty text stays empty.
 */
#include "core/CommandError.h"

#include <gtest/gtest.h>

TEST(ErrorBox, FullStopAddedOnlyAfterCharactersSortingAfterDot)
{
    const struct { const char* in; const char* out; } cases[] = {
        {"Cannot open clipboard", "Cannot open clipboard."},
        {"Unsupported pixel format!", "Unsupported pixel format!"},
        {"Done.", "Done."},
        {"Unable to write to x/", "Unable to write to x/."},
        {"Size 5", "Size 5."},
        {"a-", "a-"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qm::errorBoxText(c.in), c.out) << c.in;
}
