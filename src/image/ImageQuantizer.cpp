#include "image/ImageQuantizer.h"

#include "image/RowColors.h"
#include "core/CommandError.h"
#include "core/LoadedLibrary.h"

#include <libimagequant.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <unordered_map>

namespace qm {

namespace {

// The name loaded is the one of the libimagequant the program is built against.
static_assert(LIQ_VERSION >= 20000 && LIQ_VERSION < 30000, "libimagequant.so.0 is libimagequant 2");

// libimagequant, loaded when colours are first reduced: the program does not wait for it (and
// its OpenMP run-time) while it starts.
struct QuantizerLibrary {
    static constexpr const char* Name = "libimagequant.so.0";

    decltype(&::liq_attr_create) attrCreate = nullptr;
    decltype(&::liq_attr_destroy) attrDestroy = nullptr;
    decltype(&::liq_set_max_colors) setMaxColors = nullptr;
    decltype(&::liq_set_speed) setSpeed = nullptr;
    decltype(&::liq_attr_set_progress_callback) setProgressCallback = nullptr;
    decltype(&::liq_histogram_create) histogramCreate = nullptr;
    decltype(&::liq_histogram_destroy) histogramDestroy = nullptr;
    decltype(&::liq_histogram_add_fixed_color) addFixedColor = nullptr;
    decltype(&::liq_histogram_add_colors) addColors = nullptr;
    decltype(&::liq_histogram_quantize) quantize = nullptr;
    decltype(&::liq_get_palette) getPalette = nullptr;
    decltype(&::liq_result_destroy) resultDestroy = nullptr;
    std::unique_ptr<LoadedLibrary> library;

    // The library, loaded on the first call; null when it is not installed.
    static const QuantizerLibrary* get()
    {
        static const std::unique_ptr<QuantizerLibrary> loaded =
            LoadedLibrary::loadTable<QuantizerLibrary>({Name}, [](const LoadedLibrary& l, QuantizerLibrary& q) {
                return l.find("liq_attr_create", q.attrCreate) && l.find("liq_attr_destroy", q.attrDestroy) &&
                       l.find("liq_set_max_colors", q.setMaxColors) && l.find("liq_set_speed", q.setSpeed) &&
                       l.find("liq_attr_set_progress_callback", q.setProgressCallback) &&
                       l.find("liq_histogram_create", q.histogramCreate) &&
                       l.find("liq_histogram_destroy", q.histogramDestroy) &&
                       l.find("liq_histogram_add_fixed_color", q.addFixedColor) &&
                       l.find("liq_histogram_add_colors", q.addColors) && l.find("liq_histogram_quantize", q.quantize) &&
                       l.find("liq_get_palette", q.getPalette) && l.find("liq_result_destroy", q.resultDestroy);
            });
        return loaded.get();
    }
};

struct AttrDeleter {
    const QuantizerLibrary* lib;
    void operator()(liq_attr* p) const { lib->attrDestroy(p); }
};
struct HistogramDeleter {
    const QuantizerLibrary* lib;
    void operator()(liq_histogram* p) const { lib->histogramDestroy(p); }
};
struct ResultDeleter {
    const QuantizerLibrary* lib;
    void operator()(liq_result* p) const { lib->resultDestroy(p); }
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
    const QuantizerLibrary* lib = QuantizerLibrary::get();
    if (!lib)
        throw CommandError(std::string("Colours cannot be reduced: libimagequant (") + QuantizerLibrary::Name +
                           ") is not installed");
    progress.start("Reducing colours", 200);
    const std::vector<liq_histogram_entry> counts = colourCounts(picture, progress);
    QuantizerProgress reports{progress};
    std::unique_ptr<liq_attr, AttrDeleter> attr(lib->attrCreate(), AttrDeleter{lib});
    if (!attr) throw std::bad_alloc();
    if (liq_error e = lib->setMaxColors(attr.get(), settings.maxColors); e != LIQ_OK) fail(e);
    if (liq_error e = lib->setSpeed(attr.get(), settings.speed); e != LIQ_OK) fail(e);
    lib->setProgressCallback(attr.get(), onProgress, &reports);
    std::unique_ptr<liq_histogram, HistogramDeleter> histogram(lib->histogramCreate(attr.get()), HistogramDeleter{lib});
    if (!histogram) throw std::bad_alloc();
    for (Color c : settings.fixedColors)
        if (liq_error e = lib->addFixedColor(histogram.get(), toLiq(c), 0.0); e != LIQ_OK) fail(e);
    if (liq_error e = lib->addColors(histogram.get(), attr.get(), counts.data(), int(counts.size()), 0.0); e != LIQ_OK)
        fail(e);
    liq_result* raw = nullptr;
    if (liq_error e = lib->quantize(histogram.get(), attr.get(), &raw); e != LIQ_OK) {
        if (progress.cancelled()) throw WorkCancelled{};
        fail(e);
    }
    std::unique_ptr<liq_result, ResultDeleter> result(raw, ResultDeleter{lib});
    const liq_palette* palette = lib->getPalette(result.get());
    std::vector<Color> colors;
    colors.reserve(palette->count);
    for (unsigned i = 0; i < palette->count; ++i) colors.push_back(rgb(palette->entries[i].r, palette->entries[i].g, palette->entries[i].b));
    return colors;
}

}  // namespace qm
