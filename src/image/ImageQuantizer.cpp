#include "image/ImageQuantizer.h"

#include "image/RowColors.h"
#include "core/CommandError.h"

#include <libimagequant.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <unordered_map>

namespace qm {

namespace {

struct AttrDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct HistogramDeleter {
    void operator()(liq_histogram* p) const { liq_histogram_destroy(p); }
};
struct ResultDeleter {
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

liq_color toLiq(Color c) { return liq_color{std::uint8_t(redOf(c)), std::uint8_t(greenOf(c)), std::uint8_t(blueOf(c)), 255}; }

// How much of each colour the picture has, as the quantiser's histogram, counted here in
// one pass over the rows; the quantiser's own reading of a picture weighs every pixel by
// its neighbourhood and takes several times as long on large pictures. A pixel that
// repeats its left or upper neighbour counts five quarters of one that does not, so the
// palette favours flat areas a little, as that weighing does: on screen pictures the
// mapped rows then compress as well as before, and the colours come out as close.
// Large pictures count into a table of every 24-bit colour, small ones into a hash table.
// Reports up to 100 units to progress.
std::vector<liq_histogram_entry> colourCounts(const Bitmap& picture, Progress& progress)
{
    const std::size_t width = std::size_t(picture.width());
    const bool dense = width * std::size_t(picture.height()) >= (std::size_t(1) << 22);
    std::vector<std::uint32_t> table(dense ? std::size_t(1) << 24 : 0);
    std::unordered_map<Color, std::uint32_t> sparse;
    std::vector<Color> colors(width), above(width, InvalidColor);
    std::uint64_t reported = 0;
    for (int y = 0; y < picture.height(); ++y) {
        readRowColors(picture, y, colors.data());
        Color left = InvalidColor;
        for (std::size_t x = 0; x < width; ++x) {
            const Color c = colors[x];
            std::uint32_t& n = dense ? table[c & 0xFFFFFF] : sparse[c & 0xFFFFFF];
            const std::uint32_t w = c == left || c == above[x] ? 5 : 4;
            n = n > UINT_MAX - w ? UINT_MAX : n + w;
            left = c;
        }
        std::swap(colors, above);
        const auto done = std::uint64_t(y + 1) * 100 / std::uint64_t(picture.height());
        if (done > reported) progress.add(done - reported), reported = done;
    }
    std::vector<liq_histogram_entry> entries;
    const auto add = [&](Color c, std::uint32_t n) { entries.push_back({toLiq(c), n}); };
    if (dense) {
        for (std::size_t c = 0; c < table.size(); ++c)
            if (table[c]) add(Color(c), table[c]);
    } else {
        for (const auto& [c, n] : sparse) add(c, n);
    }
    return entries;
}

// The quantiser reports percentages from its own code, which must not be left by an
// exception: a cancelled run answers 0 there, and the caller raises WorkCancelled after.
struct QuantizerProgress {
    Progress& progress;
    std::uint64_t reported = 0;
};

int onProgress(float percent, void* user)
{
    auto& p = *static_cast<QuantizerProgress*>(user);
    if (p.progress.cancelled()) return 0;
    const auto now = std::uint64_t(std::clamp(percent, 0.0f, 100.0f));
    if (now > p.reported) {
        p.progress.add(now - p.reported);
        p.reported = now;
    }
    return 1;
}

[[noreturn]] void fail(liq_error code)
{
    throw CommandError("Colour quantisation failed (error " + std::to_string(int(code)) + ")");
}

}  // namespace

std::vector<Color> quantizePalette(const Bitmap& picture, const QuantizerSettings& settings, Progress& progress)
{
    if (picture.empty()) throw CommandError("Cannot reduce the colours of an empty picture");
    progress.start("Reducing colours", 200);
    const std::vector<liq_histogram_entry> counts = colourCounts(picture, progress);
    QuantizerProgress reports{progress};
    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr) throw std::bad_alloc();
    if (liq_error e = liq_set_max_colors(attr.get(), settings.maxColors); e != LIQ_OK) fail(e);
    if (liq_error e = liq_set_speed(attr.get(), settings.speed); e != LIQ_OK) fail(e);
    liq_attr_set_progress_callback(attr.get(), onProgress, &reports);
    std::unique_ptr<liq_histogram, HistogramDeleter> histogram(liq_histogram_create(attr.get()));
    if (!histogram) throw std::bad_alloc();
    for (Color c : settings.fixedColors)
        if (liq_error e = liq_histogram_add_fixed_color(histogram.get(), toLiq(c), 0.0); e != LIQ_OK) fail(e);
    if (liq_error e = liq_histogram_add_colors(histogram.get(), attr.get(), counts.data(), int(counts.size()), 0.0); e != LIQ_OK)
        fail(e);
    liq_result* raw = nullptr;
    if (liq_error e = liq_histogram_quantize(histogram.get(), attr.get(), &raw); e != LIQ_OK) {
        if (progress.cancelled()) throw WorkCancelled{};
        fail(e);
    }
    std::unique_ptr<liq_result, ResultDeleter> result(raw);
    const liq_palette* palette = liq_get_palette(result.get());
    std::vector<Color> colors;
    colors.reserve(palette->count);
    for (unsigned i = 0; i < palette->count; ++i) colors.push_back(rgb(palette->entries[i].r, palette->entries[i].g, palette->entries[i].b));
    return colors;
}

}  // namespace qm
