/*
 * Checks the width, height and area labels, and what NewBClick does to a window holding a joined,
 * unsaved Picture and a waiting Clip. SetUp builds that state through the real stitch command. The
 * tests then run New and compare the window with one of two outcomes, nothing touched or
 * everything emptied, or look at what must outlive it: the row length, the row count and the
 * layout.
 */
#include "stitch/PictureStatus.h"

#include "StitchFixture.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::noiseBitmap;

TEST(SizeLabels, AreaCountsWholeKilopixels)
{
    EXPECT_EQ(sizeLabelsFor(640, 480), (SizeLabels{"W:640", "H:480", "K:300"}));
    // 1040 x 480 is 499200 pixels, or 487.5 times 1024; the half is dropped, not rounded up.
    EXPECT_EQ(sizeLabelsFor(1040, 480), (SizeLabels{"W:1040", "H:480", "K:487"}));
    EXPECT_EQ(sizeLabelsFor(1, 1023), (SizeLabels{"W:1", "H:1023", "K:0"}));
    // The area here is 3600000000 pixels, more than a signed 32-bit int holds, so the product
    // needs a wider type.
    EXPECT_EQ(sizeLabelsFor(60000, 60000), (SizeLabels{"W:60000", "H:60000", "K:3515625"}));
}

class NewTest : public ::testing::Test, public test::StitchFixture {
protected:
    // A joined Picture and a second Clip waiting, in row 1 of a free-length grid.
    void SetUp() override
    {
        counters.loadHrzP(0);
        present(noiseBitmap(640, 480, 1));
        stitch();
        // Moves vCnt to 1, so that expectEmpty can tell a reset counter from one that never moved.
        counters.newRow();
        present(noiseBitmap(640, 480, 2));
        // Help off and no statuses: whatever the checks find there afterwards comes from New, not
        // from the join above.
        host.helpVisible = false;
        host.statuses.clear();
    }
    void expectUntouched()
    {
        EXPECT_EQ(picture.width(), 640);
        EXPECT_EQ(clip.width(), 640);
        EXPECT_EQ(joinCount, 1);
        EXPECT_EQ(counters.vCnt(), 1);
        EXPECT_TRUE(clipAvailable);
        EXPECT_TRUE(host.clipVisible);
        EXPECT_TRUE(host.statuses.empty());
        EXPECT_EQ(host.labels[0], "W:640");
    }
    void expectEmpty()
    {
        EXPECT_FALSE(pictureUnsaved);
        // An emptied bitmap is 1 x 1, not the 0 x 0 the fixture starts with, and the scroll range
        // follows it.
        EXPECT_EQ(picture.width(), 1);
        EXPECT_EQ(picture.height(), 1);
        EXPECT_EQ(clip.width(), 1);
        EXPECT_EQ(clip.height(), 1);
        EXPECT_EQ(host.rangeWidth, 1);
        EXPECT_EQ(host.rangeHeight, 1);
        EXPECT_FALSE(host.clipVisible);
        EXPECT_FALSE(host.pictureVisible);
        EXPECT_FALSE(clipAvailable);
        EXPECT_EQ(joinCount, 0);
        EXPECT_EQ(counters.hCnt(), 0);
        EXPECT_EQ(counters.vCnt(), 0);
        EXPECT_EQ(host.statuses, (std::vector<std::string>{"Empty"}));
        EXPECT_EQ(host.labels, (std::vector<std::string>{"W:?", "H:?", "K:?"}));
        EXPECT_FALSE(host.cropMarkSet);
        EXPECT_TRUE(host.saveFileName.empty());
        EXPECT_FALSE(host.pictureMenu);
        EXPECT_TRUE(host.helpVisible);
    }
};

TEST_F(NewTest, UnsavedPictureAsksAndNoKeepsEverything)
{
    prompter.answer = false;
    NewBClick(data, host, prompter);
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(prompter.questions[0].caption, "Confirm");
    EXPECT_EQ(prompter.questions[0].text, "Picture not saved. Continue?");
    EXPECT_EQ(prompter.questions[0].buttons, BoxButtons::YesNo);
    EXPECT_TRUE(pictureUnsaved);
    expectUntouched();
}

TEST_F(NewTest, UnsavedPictureAnsweredYesEmptiesTheWindow)
{
    NewBClick(data, host, prompter);
    EXPECT_EQ(prompter.questions.size(), 1u);
    expectEmpty();
    EXPECT_EQ(counters.hrzP(), 0);
}

TEST_F(NewTest, SavedPictureEmptiesWithoutAsking)
{
    pictureUnsaved = false;
    NewBClick(data, host, prompter);
    EXPECT_TRUE(prompter.questions.empty());
    expectEmpty();
}

TEST_F(NewTest, FixedRowLengthAndLayoutStay)
{
    counters.setHrzP(4);
    layout = {396, 297, -2, 3};
    counters.setVertP(5);
    NewBClick(data, host, prompter);
    EXPECT_EQ(counters.hrzP(), 4);
    EXPECT_EQ(counters.vertP(), 5);
    EXPECT_EQ(layout, (GridLayout{396, 297, -2, 3}));
}

// After New the next join starts a new Picture from the Clip alone.
TEST_F(NewTest, NextJoinStartsANewPicture)
{
    // New must reset the counters too: present() places the Clip by them, and only at cell (0, 0)
    // does it cover the new Picture exactly.
    NewBClick(data, host, prompter);
    const Bitmap next = noiseBitmap(200, 100, 3);
    present(next);
    stitch();
    EXPECT_TRUE(picture.samePixels(next));
    EXPECT_EQ(joinCount, 1);
}

}  // namespace
}  // namespace qm
