/*
 * Stands in for the window in command tests, so that they can check which updates a command asks
 * for and in what order.
 */
#pragma once

#include "editing/CropMark.h"
#include "editing/EditingHost.h"

#include <string>
#include <vector>

namespace qm {

// Records what the commands ask of the window, in order, as short words.
class FakeEditingHost : public EditingHost {
public:
    // Grows until a test clears it.
    std::vector<std::string> calls;
    // A copy of the last mark reported, so later changes to the caller's mark do not reach it.
    // Clearing calls does not reset it.
    CropMark shownMark;

    void pictureChanged() override { calls.push_back("picture"); }
    void clipChanged() override { calls.push_back("clip"); }
    void setScrollRanges(int width, int height) override
    {
        calls.push_back("ranges " + std::to_string(width) + "x" + std::to_string(height));
    }
    void showPictureSize(int width, int height) override
    {
        calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void setScrollPositions(int x, int y) override
    {
        calls.push_back("scroll " + std::to_string(x) + "," + std::to_string(y));
    }
    void refreshPictureStatus() override { calls.push_back("refresh"); }
    void cropMarkChanged(const CropMark& mark) override
    {
        calls.push_back("mark");
        shownMark = mark;
    }
};

}  // namespace qm
