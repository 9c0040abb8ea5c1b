// check_clip FILE LEFT TOP RIGHT BOTTOM: the picture in FILE must be exactly the root pattern's
// rectangle (LEFT, TOP)-(RIGHT, BOTTOM), black where the rectangle leaves the screen of
// SCREEN_WIDTH x SCREEN_HEIGHT (environment; default 1920x1080).
#include "RootPattern.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: check_clip FILE LEFT TOP RIGHT BOTTOM\n");
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "check_clip: %s is not a picture\n", argv[1]);
        return 1;
    }
    const int left = std::atoi(argv[2]), top = std::atoi(argv[3]), right = std::atoi(argv[4]), bottom = std::atoi(argv[5]);
    const char* sw = std::getenv("SCREEN_WIDTH");
    const char* sh = std::getenv("SCREEN_HEIGHT");
    const int screenWidth = sw ? std::atoi(sw) : 1920, screenHeight = sh ? std::atoi(sh) : 1080;
    if (image.width() != right - left || image.height() != bottom - top) {
        std::fprintf(stderr, "check_clip: picture is %dx%d, expected %dx%d\n", image.width(), image.height(),
                     right - left, bottom - top);
        return 1;
    }
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int sx = left + x, sy = top + y;
            const bool onScreen = sx >= 0 && sy >= 0 && sx < screenWidth && sy < screenHeight;
            const qm::Color want = onScreen ? qm::test::patternColor(sx, sy) : qm::Black;
            const qm::Color got = image.pixel(x, y) & 0xFFFFFFu;
            if (got != want && ++wrong <= 5)
                std::fprintf(stderr, "check_clip: pixel %d,%d is %06x, expected %06x\n", x, y, got, want);
        }
    }
    if (wrong) {
        std::fprintf(stderr, "check_clip: %d pixels differ\n", wrong);
        return 1;
    }
    std::printf("check_clip: %dx%d picture matches the screen at %d,%d\n", image.width(), image.height(), left, top);
    return 0;
}
