// check_clip FILE LEFT TOP RIGHT BOTTOM [--image NAME] [--crop X Y WIDTH HEIGHT]
//
// The picture in FILE must be exactly the rectangle (LEFT, TOP)-(RIGHT, BOTTOM) of a test
// picture. Without --image that is the screen as paint_root leaves it by default: the pattern,
// black where the rectangle leaves the screen of SCREEN_WIDTH x SCREEN_HEIGHT (environment;
// default 1920x1080). With --image it is the picture NAME ("pattern", "blocks" or a picture
// file, see TestPicture). With --crop only that part of FILE is compared.
#include "RootPattern.h"
#include "TestPicture.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

int main(int argc, char* argv[])
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: check_clip FILE LEFT TOP RIGHT BOTTOM [--image NAME] [--crop X Y WIDTH HEIGHT]\n");
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "check_clip: %s is not a picture\n", argv[1]);
        return 1;
    }
    const int left = std::atoi(argv[2]), top = std::atoi(argv[3]), right = std::atoi(argv[4]), bottom = std::atoi(argv[5]);
    std::string name;
    QRect part = image.rect();
    for (int i = 6; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--image") && i + 1 < argc) {
            name = argv[++i];
        } else if (!std::strcmp(argv[i], "--crop") && i + 4 < argc) {
            part = QRect(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]), std::atoi(argv[i + 4]));
            i += 4;
            if (!image.rect().contains(part)) {
                std::fprintf(stderr, "check_clip: the part to compare lies outside the %dx%d picture\n", image.width(),
                             image.height());
                return 1;
            }
        } else {
            std::fprintf(stderr, "check_clip: unknown argument %s\n", argv[i]);
            return 2;
        }
    }

    std::function<qm::Color(int, int)> want;
    std::optional<qm::test::TestPicture> picture;
    if (name.empty()) {
        const char* sw = std::getenv("SCREEN_WIDTH");
        const char* sh = std::getenv("SCREEN_HEIGHT");
        const int screenWidth = sw ? std::atoi(sw) : 1920, screenHeight = sh ? std::atoi(sh) : 1080;
        want = [=](int x, int y) {
            const bool onScreen = x >= 0 && y >= 0 && x < screenWidth && y < screenHeight;
            return onScreen ? qm::test::patternColor(x, y) : qm::Black;
        };
    } else {
        picture = qm::test::TestPicture::open(name);
        if (!picture) return 2;
        want = [&picture](int x, int y) { return picture->at(x, y); };
    }

    if (part.width() != right - left || part.height() != bottom - top) {
        std::fprintf(stderr, "check_clip: picture is %dx%d, expected %dx%d\n", part.width(), part.height(), right - left,
                     bottom - top);
        return 1;
    }
    int wrong = 0;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            const qm::Color expected = want(left + x, top + y);
            const qm::Color got = image.pixel(part.x() + x, part.y() + y) & 0xFFFFFFu;
            if (got != expected && ++wrong <= 5)
                std::fprintf(stderr, "check_clip: pixel %d,%d is %06x, expected %06x\n", part.x() + x, part.y() + y, got,
                             expected);
        }
    }
    if (wrong) {
        std::fprintf(stderr, "check_clip: %d pixels differ\n", wrong);
        return 1;
    }
    std::printf("check_clip: %dx%d picture matches %d,%d-%d,%d\n", part.width(), part.height(), left, top, right, bottom);
    return 0;
}
