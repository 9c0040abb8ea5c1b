#pragma once

#include "image/Bitmap.h"

#include <cstdint>

namespace qm {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

// Turns a grid cell into a Picture position. Products and sums wrap as 32-bit signed values.
struct GridLayout {
    std::int32_t horzStep = 400;
    std::int32_t vertStep = 300;
    std::int32_t horzErr = 0;
    std::int32_t vertErr = 0;
    Point cellPosition(int column, int row) const;
    bool operator==(const GridLayout&) const = default;
};

inline constexpr int CounterMin = 0;
inline constexpr int CounterMax = 99;

// The grid counters as the window's spin edits hold them: every value set is clamped to
// 0..99, and a change of the row length fixes or frees it.
class GridCounters {
public:
    int hCnt() const { return hCnt_; }
    int vCnt() const { return vCnt_; }
    int hrzP() const { return hrzP_; }
    int vertP() const { return vertP_; }
    bool freeRowLength() const { return freeRowLength_; }

    void setHCnt(int value) { hCnt_ = clamp(value); }
    void setVCnt(int value) { vCnt_ = clamp(value); }
    void setVertP(int value) { vertP_ = clamp(value); }
    // A change of the shown row length fixes it (non-zero) or frees it (0).
    void setHrzP(int value);
    // The row length as read from the settings: fixed exactly when it is not 0.
    void loadHrzP(int value);

    // Ends the row: its length so far becomes the row length, which is then free.
    void newRow();
    // Starts counting the grid again; the next join starts a new Picture.
    void resetCounters(std::int32_t& joinCount);
    // After a join: next column, wrapping at a fixed row length.
    void advanceAfterJoin();
    // The Picture was cleared.
    void clear();

    // Where grid cell (0, 0) lies in the Picture: at its top-left until the Picture grows to
    // the left or upwards, which moves everything in it, this cell too. A new Picture starts
    // at (0, 0) again.
    Point origin() const { return origin_; }
    void moveOrigin(int dx, int dy);
    // The next Clip's grid cell in Picture coordinates.
    Point nextCell(const GridLayout& layout) const;

    static int clamp(int value) { return value < CounterMin ? CounterMin : value > CounterMax ? CounterMax : value; }

private:
    int hCnt_ = 0;
    int vCnt_ = 0;
    int hrzP_ = 1;
    int vertP_ = 0;
    bool freeRowLength_ = false;
    Point origin_;
};

// Where a presented Clip goes and how the view follows it.
struct PresentPlan {
    Point clip;                 // Picture position of the Clip's top-left pixel
    int rangeWidth = 0;         // scroll ranges: Picture plus Clip
    int rangeHeight = 0;
    int scrollX = 0;            // new scroll positions
    int scrollY = 0;
};

PresentPlan planPresentClip(const GridLayout& layout, const GridCounters& counters, int pictureWidth,
                            int pictureHeight, int clipWidth, int clipHeight, int scrollX, int scrollY,
                            bool scrollToClip);

// The window's outer rectangle as the new CaptureRect, cut to the screen.
Rect captureRectFromWindow(int left, int top, int outerWidth, int outerHeight, int screenWidth, int screenHeight);
Rect fullScreenRect(int screenWidth, int screenHeight);

// The window placed exactly over the CaptureRect, kept within the screen's right and bottom edges.
struct WindowPlacement {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const WindowPlacement&) const = default;
};
WindowPlacement placeOverCaptureRect(Rect r, int screenWidth, int screenHeight);

}  // namespace qm
