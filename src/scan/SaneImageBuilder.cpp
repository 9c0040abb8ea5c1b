#include "scan/SaneImageBuilder.h"

#include "image/ChannelOrder.h"
#include "image/Palettes.h"

#include <algorithm>
#include <cstring>

namespace qm {

using namespace sane;

namespace {

std::vector<Color> greyRamp()
{
    std::vector<Color> palette(256);
    for (unsigned i = 0; i < 256; ++i) palette[i] = rgb(i, i, i);
    return palette;
}

// A line-art bit set to 1 is black.
const std::vector<Color> LineArtPalette = {White, Black};

int channelOf(SANE_Frame format)
{
    switch (format) {
    case SANE_FRAME_RED: return 2;
    case SANE_FRAME_GREEN: return 1;
    case SANE_FRAME_BLUE: return 0;
    default: return -1;
    }
}

int samplesPerPixel(SANE_Frame format) { return format == SANE_FRAME_RGB ? 3 : 1; }

// Sample i of a row at depth 1, 8 or 16, as 0 to 255. SANE sends 16-bit samples in the
// host's byte order.
inline unsigned sample(const std::uint8_t* row, int i, int depth)
{
    switch (depth) {
    case 1: return (row[i >> 3] & (0x80 >> (i & 7))) ? 255 : 0;
    case 8: return row[i];
    default: {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * std::size_t(i), 2);
        return v >> 8;
    }
    }
}

}  // namespace

void SaneImageBuilder::beginFrame(const SANE_Parameters& p)
{
    if (p.format < SANE_FRAME_GRAY || p.format > SANE_FRAME_BLUE)
        throw SaneFrameError("The scanner sent an image in an unknown format");
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        throw SaneFrameError("The scanner sent an image with " + std::to_string(p.depth) + " bits per sample");
    const long long needed = (static_cast<long long>(p.pixels_per_line) * samplesPerPixel(p.format) * p.depth + 7) / 8;
    if (p.pixels_per_line <= 0 || p.bytes_per_line < needed || p.lines == 0 || p.lines < -1)
        throw SaneFrameError("The scanner sent an image of no size");

    const int channel = channelOf(p.format);
    const int height = std::max(p.lines, 0);
    if (framesBegun_ == 0) {
        const PixelFormat format = channel >= 0 || p.format == SANE_FRAME_RGB ? PixelFormat::Bit24
                                   : p.depth == 1                           ? PixelFormat::Bit1
                                                                            : PixelFormat::Bit8;
        std::vector<Color> palette = format == PixelFormat::Bit1   ? LineArtPalette
                                     : format == PixelFormat::Bit8 ? greyRamp()
                                                                   : std::vector<Color>{};
        // A spare of the same shape serves as it is: every frame writes its rows, or whitens
        // those a device left out; a three-pass scan's passes each write their own bytes.
        if (spare_.format() == format && spare_.width() == p.pixels_per_line && spare_.height() == height &&
            height > 0 && spare_.palette() == palette)
            image_ = std::move(spare_);
        else
            image_ = Bitmap(p.pixels_per_line, height, format, std::move(palette));
        spare_ = Bitmap();
    } else if (channel < 0 || channel_ < 0 || p.pixels_per_line != image_.width() ||
               (p.lines > 0 && p.lines != image_.height())) {
        // Only the single-colour passes of one scan come in several frames.
        throw SaneFrameError("The scanner's passes do not fit together");
    }
    ++framesBegun_;
    params_ = p;
    channel_ = channel;
    row_ = 0;
    partial_.clear();
    // A three-pass scan announces its three passes with the first one.
    if (p.lines > 0 && (channel < 0 || framesBegun_ == 1)) rowsExpected_ += (channel < 0 ? 1LL : 3LL) * p.lines;
}

void SaneImageBuilder::putRow(const std::uint8_t* src)
{
    if (row_ >= image_.height()) {
        // Rows beyond an announced height, or beyond the first pass's, are dropped.
        if (params_.lines > 0 || framesBegun_ > 1) return;
        // Unknown height: grow, keeping room so that each row does not copy the whole image.
        if (std::size_t(row_) >= image_.storageBytes() / std::max<std::size_t>(image_.stride(), 1))
            image_.reserve(image_.width(), std::max(64, row_ * 2));
        image_.resize(image_.width(), row_ + 1);
    }
    std::uint8_t* dst = image_.row(row_);
    const int width = params_.pixels_per_line;
    const int depth = params_.depth;
    if (channel_ >= 0) {
        for (int x = 0; x < width; ++x) dst[3 * x + channel_] = std::uint8_t(sample(src, x, depth));
    } else if (params_.format == SANE_FRAME_RGB) {
        if (depth == 8) {
            swapRedBlue24(src, dst, width);
        } else {
            for (int x = 0; x < width; ++x) {
                dst[3 * x] = std::uint8_t(sample(src, 3 * x + 2, depth));
                dst[3 * x + 1] = std::uint8_t(sample(src, 3 * x + 1, depth));
                dst[3 * x + 2] = std::uint8_t(sample(src, 3 * x, depth));
            }
        }
    } else if (depth == 1 || depth == 8) {
        std::memcpy(dst, src, (std::size_t(width) * depth + 7) / 8);
    } else {
        for (int x = 0; x < width; ++x) dst[x] = std::uint8_t(sample(src, x, 16));
    }
    ++row_;
    ++rowsRead_;
}

void SaneImageBuilder::addBytes(const std::uint8_t* data, std::size_t size)
{
    const std::size_t line = std::size_t(params_.bytes_per_line);
    if (!partial_.empty()) {
        const std::size_t take = std::min(size, line - partial_.size());
        partial_.insert(partial_.end(), data, data + take);
        data += take;
        size -= take;
        if (partial_.size() < line) return;
        putRow(partial_.data());
        partial_.clear();
    }
    for (; size >= line; data += line, size -= line) putRow(data);
    partial_.assign(data, data + size);
}

void SaneImageBuilder::endFrame()
{
    partial_.clear();
    if (params_.lines < 0 && framesBegun_ == 1) image_.resize(image_.width(), row_);
    else whitenFrom(row_);
    image_.shrinkToFit();
}

void SaneImageBuilder::whitenFrom(int firstRow)
{
    // New memory starts white, but the memory of an earlier image still holds its picture.
    if (channel_ < 0) {
        // White is 255 in grey and colour, and a clear bit in line art.
        const std::uint8_t white = image_.format() == PixelFormat::Bit1 ? 0x00 : 0xFF;
        for (int y = firstRow; y < image_.height(); ++y) std::memset(image_.row(y), white, image_.bytesPerLine());
        return;
    }
    for (int y = firstRow; y < image_.height(); ++y) {
        std::uint8_t* dst = image_.row(y);
        for (int x = 0; x < image_.width(); ++x) dst[3 * x + channel_] = 0xFF;
    }
}

}  // namespace qm
