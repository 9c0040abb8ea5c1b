/*
 * Turns a name into a picture and answers colour lookups by position; the two built-in pictures
 * are computed on demand, while a file is loaded once in open.
 */
#include "TestPicture.h"

#include "RootPattern.h"

#include <cstdio>

namespace qm::test {

std::optional<TestPicture> TestPicture::open(const std::string& name)
{
    TestPicture picture;
    if (name == "pattern") return picture;
    if (name == "blocks") {
        picture.kind_ = Kind::Blocks;
        return picture;
    }
    picture.kind_ = Kind::File;
    // A failed load gives a null image, which stays null when converted, so one check is enough.
    picture.image_ = QImage(QString::fromStdString(name)).convertToFormat(QImage::Format_RGB32);
    if (picture.image_.isNull()) {
        std::fprintf(stderr, "%s is not a picture\n", name.c_str());
        return std::nullopt;
    }
    return picture;
}

Color TestPicture::at(int x, int y) const
{
    switch (kind_) {
    case Kind::Pattern: return patternColor(x, y);
    case Kind::Blocks: return blocksColor(x, y);
    case Kind::File: break;
    }
    if (!image_.valid(x, y)) return Black;
    // Drops the alpha byte that QImage puts on top.
    return Color(image_.pixel(x, y)) & 0xFFFFFFu;
}

}  // namespace qm::test
