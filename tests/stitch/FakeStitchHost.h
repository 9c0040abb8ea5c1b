/*
 * Stands in for the window and the message boxes, so stitch commands can run in a test without
 * either. A test sets the public fields a command will read, such as the Clip position or the
 * prompter's answer, runs the command, then checks what was recorded. Plain state keeps just its
 * latest value, while statuses, notices, moves and questions are appended in call order. Nothing
 * here empties those lists, so a test that runs several commands clears them itself or counts them
 * together.
 */
#pragma once

#include "platform/Prompter.h"
#include "stitch/StitchHost.h"

#include <functional>
#include <string>
#include <vector>

namespace qm::test {

// Records what the stitch commands do to the window.
class FakeStitchHost : public StitchHost {
public:
    void showStatus(const std::string& status) override { statuses.push_back(status); }
    void processEvents() override
    {
        ++eventRuns;
        // The hook may call commands again from inside a running one. The test for emptiness
        // matters because calling an empty std::function throws.
        if (duringEvents) duringEvents();
    }
    void bringUp() override { ++bringUps; }
    Point clipPosition() const override { return clip; }
    void moveClipTo(Point position) override
    {
        // Later clipPosition() calls must see the move; a test that assigns clip directly sets a
        // start without adding to moves.
        clip = position;
        moves.push_back(position);
    }
    bool clipShown() const override { return clipVisible; }
    void setClipShown(bool shown) override { clipVisible = shown; }
    void setPictureShown(bool shown) override { pictureVisible = shown; }
    void setHelpShown(bool shown) override { helpVisible = shown; }
    void setPictureMenuEnabled(bool enabled) override { pictureMenu = enabled; }
    void setScrollRanges(int width, int height) override
    {
        rangeWidth = width;
        rangeHeight = height;
    }
    void setSizeLabels(const std::string& w, const std::string& h, const std::string& k) override
    {
        labels = {w, h, k};
    }
    void resetCropMark(int width, int height) override { cropMark = {width, height}; }
    void unsetCropMark() override { cropMarkSet = false; }
    void clearSaveFileName() override { saveFileName.clear(); }
    void showNotice(const std::string& text) override { notices.push_back(text); }
    void pictureMoved(int dx, int dy) override { pictureMoves.push_back({dx, dy}); }

    std::string lastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }
    int testingStatuses() const
    {
        int n = 0;
        // Searching backwards from position 0 can match only at the start, so "Testing 4:4" adds 1
        // and "Not Saved" adds 0.
        for (const auto& s : statuses) n += s.rfind("Testing ", 0) == 0;
        return n;
    }

    Point clip;
    std::vector<Point> moves;
    std::vector<std::string> notices;
    std::vector<Point> pictureMoves;
    std::vector<std::string> statuses;
    std::function<void()> duringEvents;
    int eventRuns = 0;
    int bringUps = 0;
    // These flags start opposite to what a first join leaves, so a missing call shows.
    bool clipVisible = true;
    bool pictureVisible = false;
    bool helpVisible = true;
    bool pictureMenu = false;
    int rangeWidth = -1, rangeHeight = -1;
    std::vector<std::string> labels;
    Point cropMark{-1, -1};
    bool cropMarkSet = true;
    // Starts non-empty so that clearing it can be seen.
    std::string saveFileName = "remembered.png";
};

// Answers questions as told and records them.
class FakePrompter : public Prompter {
public:
    struct Question {
        std::string caption, text;
        BoxIcon icon;
        BoxButtons buttons;
    };
    bool ask(const std::string& caption, const std::string& text, BoxIcon icon, BoxButtons buttons) override
    {
        questions.push_back({caption, text, icon, buttons});
        return answer;
    }
    void tell(const std::string& caption, const std::string& text, BoxIcon icon) override
    {
        // Shares the list with ask(), so the order between the two is kept.
        questions.push_back({caption, text, icon, BoxButtons::Ok});
    }

    bool answer = true;
    std::vector<Question> questions;
};

}  // namespace qm::test
