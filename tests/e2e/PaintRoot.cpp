// paint_root [--image NAME] [--shift DX DY] [--to-file FILE WIDTH HEIGHT]
//
// Shows a test picture on the root window of $DISPLAY and leaves it there: the screen at
// (x, y) shows the picture at (x + DX, y + DY), so successive shifts of one large picture look
// like a document scrolled under the capture rectangle. NAME is "pattern" (the default),
// "blocks" or a picture file (see TestPicture). With --to-file the same screen is written to a
// PNG file of WIDTH x HEIGHT instead, as another program would put a screen image on the
// clipboard.
#include "RootPattern.h"
#include "TestPicture.h"

#include <QImage>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: paint_root [--image NAME] [--shift DX DY] [--to-file FILE WIDTH HEIGHT]\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    std::string name = "pattern", file;
    int dx = 0, dy = 0, width = 0, height = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--image") && i + 1 < argc) {
            name = argv[++i];
        } else if (!std::strcmp(argv[i], "--shift") && i + 2 < argc) {
            dx = std::atoi(argv[++i]);
            dy = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--to-file") && i + 3 < argc) {
            file = argv[++i];
            width = std::atoi(argv[++i]);
            height = std::atoi(argv[++i]);
        } else {
            return usage();
        }
    }
    const std::optional<qm::test::TestPicture> picture = qm::test::TestPicture::open(name);
    if (!picture) return 2;
    const auto colorAt = [&](int x, int y) { return picture->at(x + dx, y + dy); };

    if (!file.empty()) {
        if (width <= 0 || height <= 0) return usage();
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image.setPixel(x, y, 0xFF000000u | colorAt(x, y));
        if (!image.save(QString::fromStdString(file), "PNG")) {
            std::fprintf(stderr, "paint_root: cannot write %s\n", file.c_str());
            return 1;
        }
        return 0;
    }

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "paint_root: cannot connect to the X display\n");
        return 2;
    }
    // The plain pattern also works on palette servers; other pictures need true colour.
    const bool painted = name == "pattern" && dx == 0 && dy == 0 ? qm::test::paintRootPattern(connection)
                                                                 : qm::test::paintRoot(connection, colorAt);
    xcb_disconnect(connection);
    if (!painted) std::fprintf(stderr, "paint_root: this server's pixel format is not supported\n");
    return painted ? 0 : 1;
}
