#pragma once

#include "../TestData.h"

#include "image/Bitmap.h"

#include <QImage>

#include <string>
#include <vector>

namespace qm::test {

std::string testdata(const std::string& relative);

// Files directly in a folder of the test data whose names end with the extension, sorted.
std::vector<std::string> filesIn(const std::string& folder, const std::string& extension);

// Where a decoded bitmap differs from a reference image that another decoder produced:
// empty when every pixel the reference shows opaque has the same colour (within the
// tolerance per channel) and the sizes agree.
std::string differenceFrom(const Bitmap& bitmap, const QImage& reference, int tolerance = 0);

}  // namespace qm::test
