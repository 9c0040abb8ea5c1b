/*
 * Exercises the busy state of a command: nested scopes, the note shown to the user and the queue
 * of input kept meanwhile. A Scope makes the object busy for its lifetime, and the innermost one
 * supplies the reason. Input kept during that time can be taken out, oldest first, only after the
 * outermost scope has ended.
 */
#include "core/BusyState.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using qm::BusyState;

TEST(BusyState, RefusedCommandsAndKeptInputShowOnTheNoteUntilTheLastScopeEnds)
{
    BusyState busy;
    int noteChanges = 0;
    busy.onNoteChanged = [&] { ++noteChanges; };
    busy.refuse();  // not busy: nothing to say
    EXPECT_EQ(busy.note(), "");
    EXPECT_EQ(noteChanges, 0);
    {
        const BusyState::Scope outer(busy, "best-fit search");
        EXPECT_TRUE(busy.busy());
        EXPECT_EQ(busy.note(), "") << "nothing is said until something is refused or kept";
        busy.refuse();
        EXPECT_EQ(busy.note(), "Busy: best-fit search");
        {
            const BusyState::Scope inner(busy, "saving");
            EXPECT_EQ(busy.reason(), "saving");
            EXPECT_TRUE(busy.keep([] {}));
            EXPECT_EQ(busy.note(), "Busy: saving, 1 waiting");
        }
        EXPECT_TRUE(busy.busy()) << "the outer command still runs";
        EXPECT_EQ(busy.reason(), "best-fit search");
    }
    EXPECT_FALSE(busy.busy());
    EXPECT_EQ(busy.note(), "");
    // The refusal, the kept input and the end of the outer scope account for all three, so opening
    // and closing the inner scope may not add a notice.
    EXPECT_EQ(noteChanges, 3);
}

TEST(BusyState, KeptInputComesBackInOrderOnceNoLongerBusyAndTheSeventeenthIsDropped)
{
    BusyState busy;
    std::vector<int> ran;
    int wakeUps = 0;
    busy.onWaitingInput = [&] { ++wakeUps; };
    {
        const BusyState::Scope scope(busy, "best-fit search");
        // Inputs 0 to 15 fill the queue; keep() returns false for number 16, which the note then
        // counts as dropped.
        for (int i = 0; i < 17; ++i)
            EXPECT_EQ(busy.keep([&ran, i] { ran.push_back(i); }, "input " + std::to_string(i)), i < 16) << i;
        EXPECT_EQ(busy.note(), "Busy: best-fit search, 16 waiting, 1 dropped");
        EXPECT_FALSE(busy.takeNext()) << "nothing runs while busy";
        EXPECT_EQ(wakeUps, 0);
    }
    // One wake-up covers all sixteen inputs, so the receiver has to drain the queue itself.
    EXPECT_EQ(wakeUps, 1);
    EXPECT_EQ(busy.waiting(), 16u);
    std::vector<std::string> said;
    // The description is read before takeNext() removes the input it belongs to. An empty Input
    // ends the loop.
    for (std::string what = busy.nextWhat(); BusyState::Input next = busy.takeNext(); what = busy.nextWhat()) {
        said.push_back(what);
        next();
    }
    EXPECT_EQ(busy.nextWhat(), "");
    std::vector<int> expected;
    std::vector<std::string> expectedSaid;
    for (int i = 0; i < 16; ++i) {
        expected.push_back(i);
        expectedSaid.push_back("input " + std::to_string(i));
    }
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(said, expectedSaid) << "each input comes with what it does";
}

TEST(BusyState, AnErrorLeavingTheCommandEndsTheBusyState)
{
    BusyState busy;
    try {
        // Unwinding destroys the scope before the handler runs, which is what ends the busy state.
        const BusyState::Scope scope(busy, "best-fit search");
        throw std::runtime_error("out of memory");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(busy.busy());
}
