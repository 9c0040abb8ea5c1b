#pragma once

#include "image/Bitmap.h"

#include <QImage>

#include <optional>
#include <string>

namespace qm::test {

// At most 216 colours (the web colour cube) in 8 x 8 blocks: a picture that a save reducing
// to a palette keeps exactly.
constexpr Color blocksColor(int x, int y)
{
    const unsigned bx = unsigned(x) / 8, by = unsigned(y) / 8;
    const unsigned index = (bx * 7 + by * 13 + (bx * by) % 5) % 216;
    return rgb(index % 6 * 51, index / 6 % 6 * 51, index / 36 * 51);
}

// A picture the end-to-end tests show on the screen and compare with, named on the command
// line: "pattern" (a colour for each position, see patternColor), "blocks" (blocksColor) or a
// picture file. Positions outside a file's picture read as black.
class TestPicture {
public:
    // The picture of that name; nullopt, with a message on standard error, when it is a file
    // that cannot be read.
    static std::optional<TestPicture> open(const std::string& name);

    Color at(int x, int y) const;

private:
    enum class Kind { Pattern, Blocks, File };
    Kind kind_ = Kind::Pattern;
    QImage image_;
};

}  // namespace qm::test
