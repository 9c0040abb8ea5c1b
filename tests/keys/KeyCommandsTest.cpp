/*
 * Feeds key codes to FormKeyPress and compares the actions it asks of a recording host. Which
 * actions run depends on the host's state: some keys work in any state, some need a clip, and some
 * need crop marks together with at least one join. A key can belong to two of these groups, so the
 * tests compare whole action lists in order. FormKeyUp is checked separately, by counting what it
 * shows.
 */
#include "stitch/KeyCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace qm;

namespace {

// Acts as the state behind the dispatcher as well as the log: run changes the clip and join count
// the way the actions would, so queries made later during the same key press see the new values.
struct RecordingHost : KeyCommandHost {
    bool clip = false;
    std::int32_t joins = 0;
    bool crop = false;
    // While true, a Join uses up the clip and raises the join count.
    bool joinClearsClip = true;
    std::vector<std::pair<KeyAction, int>> actions;
    int clipShown = 0, markShown = 0;

    bool clipAvailable() const override { return clip; }
    std::int32_t joinCount() const override { return joins; }
    bool cropMarkSet() const override { return crop; }
    void run(KeyAction a, int kind) override
    {
        actions.emplace_back(a, kind);
        if (a == KeyAction::Join && joinClearsClip) { clip = false; ++joins; }
        if (a == KeyAction::ResetCounters) joins = 0;
    }
    void showClip() override { ++clipShown; }
    void showCropMark() override { ++markShown; }
};

using Actions = std::vector<std::pair<KeyAction, int>>;

// Each call builds a fresh host, so no state carries over between key presses.
Actions press(unsigned char code, bool clip, std::int32_t joins, bool crop)
{
    RecordingHost host;
    host.clip = clip;
    host.joins = joins;
    host.crop = crop;
    FormKeyPress(host, code);
    return host.actions;
}

}  // namespace

TEST(KeyDispatch, AlwaysGroupWhateverTheState)
{
    // Codes below 27 are Ctrl with a letter, counted from A = 1: 3 is Ctrl+C and 22 is Ctrl+V.
    const struct { unsigned char code; KeyAction action; } cases[] = {
        {3, KeyAction::CopyPicture}, {18, KeyAction::Repaint},  {20, KeyAction::Acquire},
        {22, KeyAction::Paste},      {'C', KeyAction::Capture}, {'c', KeyAction::Capture},
        {'H', KeyAction::Hide},      {'h', KeyAction::Hide},    {'N', KeyAction::NewRow},
        {'n', KeyAction::NewRow},    {'R', KeyAction::ResetCounters}, {'r', KeyAction::ResetCounters},
    };
    for (const auto& c : cases)
        for (bool clip : {false, true}) {
            // No joins and no marks keep the crop group silent, so exactly one action is expected
            // with or without a clip.
            const Actions a = press(c.code, clip, 0, false);
            ASSERT_EQ(a.size(), 1u) << int(c.code);
            EXPECT_EQ(a[0].first, c.action) << int(c.code);
        }
}

TEST(KeyDispatch, ClipGroupOnlyWithAClip)
{
    const struct { unsigned char code; KeyAction action; } cases[] = {
        {'A', KeyAction::MoveClipLeft}, {'s', KeyAction::MoveClipRight}, {'W', KeyAction::MoveClipUp},
        {'z', KeyAction::MoveClipDown}, {'j', KeyAction::Join},          {'F', KeyAction::FlashClip},
    };
    for (const auto& c : cases) {
        // A join alone, without marks, must not make these letters act as crop keys.
        EXPECT_TRUE(press(c.code, false, 1, false).empty()) << int(c.code);
        const Actions a = press(c.code, true, 0, false);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].first, c.action);
    }
}

TEST(KeyDispatch, CropGroupNeedsMarksAndAJoinedPicture)
{
    // Kinds 1 to 4 belong to the plain letters S, A, Z, W, and 5 to 8 to Ctrl with the same
    // letters in the same order; 19 is Ctrl+S.
    const struct { unsigned char code; int kind; } cases[] = {
        {'S', 1}, {'a', 2}, {'Z', 3}, {'w', 4}, {19, 5}, {1, 6}, {26, 7}, {23, 8},
    };
    for (const auto& c : cases) {
        const Actions a = press(c.code, false, 2, true);
        ASSERT_EQ(a.size(), 1u) << int(c.code);
        EXPECT_EQ(a[0], (std::pair{KeyAction::NudgeCrop, c.kind}));
        EXPECT_TRUE(press(c.code, false, 0, true).empty()) << "no joins: crop keys do nothing";
        EXPECT_TRUE(press(c.code, false, 2, false).empty()) << "no marks set";
    }
    EXPECT_EQ(press('f', false, 1, true), (Actions{{KeyAction::FlashCropMark, 0}}));
}

TEST(KeyDispatch, OneKeyActsInTwoGroups)
{
    // The clip group acts before the crop group, and the order in the list is part of the check.
    EXPECT_EQ(press('S', true, 3, true), (Actions{{KeyAction::MoveClipRight, 0}, {KeyAction::NudgeCrop, 1}}));
    EXPECT_EQ(press('F', true, 3, true), (Actions{{KeyAction::FlashClip, 0}, {KeyAction::FlashCropMark, 0}}));
    // Ctrl+A is never A.
    EXPECT_EQ(press(1, true, 3, true), (Actions{{KeyAction::NudgeCrop, 6}}));
    EXPECT_TRUE(press(1, true, 0, false).empty());
}

TEST(KeyDispatch, LaterGroupsSeeTheStateEarlierOnesLeft)
{
    // R resets the counters: the crop group then finds no joined Picture.
    RecordingHost host;
    host.joins = 2;
    host.crop = true;
    FormKeyPress(host, 'r');
    EXPECT_EQ(host.actions, (Actions{{KeyAction::ResetCounters, 0}}));
}

TEST(KeyRelease, ShowsClipAndSetMark)
{
    RecordingHost host;
    FormKeyUp(host);
    // Without a clip or marks, releasing a key shows nothing.
    EXPECT_EQ(host.clipShown + host.markShown, 0);
    host.clip = true;
    host.crop = true;
    FormKeyUp(host);
    EXPECT_EQ(host.clipShown, 1);
    EXPECT_EQ(host.markShown, 1);
}
