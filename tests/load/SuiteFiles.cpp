/*
 * Finds test files below the QUILTMARK_TESTDATA folder and compares a decoded Bitmap with a QImage
 * pixel by pixel. The comparison stops at the first mismatch and returns it as text, so that a
 * test can expect an empty string and print the reason otherwise.
 */
#include "SuiteFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace qm::test {

std::string testdata(const std::string& relative) { return std::string(QUILTMARK_TESTDATA) + "/" + relative; }

std::vector<std::string> filesIn(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(testdata(folder)))
        if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path().string());
    // directory_iterator gives no fixed order; sorting makes the tests visit the files in the same
    // order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

std::string differenceFrom(const Bitmap& bitmap, const QImage& reference, int tolerance)
{
    if (reference.isNull()) return "no reference image";
    if (bitmap.width() != reference.width() || bitmap.height() != reference.height())
        return "size " + std::to_string(bitmap.width()) + "x" + std::to_string(bitmap.height()) + ", reference " +
               std::to_string(reference.width()) + "x" + std::to_string(reference.height());
    const QImage ref = reference.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < ref.height(); ++y) {
        for (int x = 0; x < ref.width(); ++x) {
            const QRgb want = ref.pixel(x, y);
            // Only opaque reference pixels count, and the bitmap's own alpha is not looked at.
            // With a tolerance of 1, a channel of 127 against 128 passes and 126 fails.
            if (qAlpha(want) != 255) continue;
            const Color got = bitmap.pixel(x, y);
            if (std::abs(int(redOf(got)) - qRed(want)) > tolerance ||
                std::abs(int(greenOf(got)) - qGreen(want)) > tolerance ||
                std::abs(int(blueOf(got)) - qBlue(want)) > tolerance) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d) is %06X, reference %06X", x, y, unsigned(got),
                              unsigned(want & 0xFFFFFFu));
                return text;
            }
        }
    }
    return {};
}

}  // namespace qm::test
