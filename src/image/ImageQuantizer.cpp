#include "image/ImageQuantizer.h"

#include "image/RowColors.h"
#include "core/CommandError.h"

#include <libimagequant.h>

#include <algorithm>
#include <memory>

namespace qm {

namespace {

struct AttrDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct ImageDeleter {
    void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct ResultDeleter {
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

liq_color toLiq(Color c) { return liq_color{std::uint8_t(redOf(c)), std::uint8_t(greenOf(c)), std::uint8_t(blueOf(c)), 255}; }

// The quantiser asks for rows on demand, so the picture is never copied whole into RGBA.
void rowCallback(liq_color out[], int y, int width, void* user)
{
    const auto& picture = *static_cast<const Bitmap*>(user);
    thread_local std::vector<Color> colors;
    colors.resize(std::size_t(width));
    readRowColors(picture, y, colors.data());
    for (int x = 0; x < width; ++x) out[x] = toLiq(colors[std::size_t(x)]);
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
    progress.start("Reducing colours", 100);
    QuantizerProgress reports{progress};
    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr) throw std::bad_alloc();
    if (liq_error e = liq_set_max_colors(attr.get(), settings.maxColors); e != LIQ_OK) fail(e);
    if (liq_error e = liq_set_speed(attr.get(), settings.speed); e != LIQ_OK) fail(e);
    liq_attr_set_progress_callback(attr.get(), onProgress, &reports);
    std::unique_ptr<liq_image, ImageDeleter> image(liq_image_create_custom(
        attr.get(), rowCallback, const_cast<Bitmap*>(&picture), picture.width(), picture.height(), 0.0));
    if (!image) throw CommandError("Colour quantisation failed: picture too large");
    for (Color c : settings.fixedColors)
        if (liq_error e = liq_image_add_fixed_color(image.get(), toLiq(c)); e != LIQ_OK) fail(e);
    liq_result* raw = nullptr;
    if (liq_error e = liq_image_quantize(image.get(), attr.get(), &raw); e != LIQ_OK) {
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
