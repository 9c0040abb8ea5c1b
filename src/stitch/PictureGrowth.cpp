/*
 * Enlarges the Picture while keeping its content, reserving spare room so that a series of joins
 * need not reallocate each time. growPicture extends to the right and downwards; growPictureLeftUp
 * builds a larger bitmap through it and draws the old Picture at an offset. Sizes beyond int and
 * failed allocations in growPicture end as a CommandError.
 */
#include "stitch/PictureGrowth.h"

#include "core/CommandError.h"

#include <algorithm>
#include <limits>
#include <new>

namespace qm {

namespace {

constexpr std::int64_t MaxDimension = std::numeric_limits<int>::max();
// Reserved widths are whole multiples of 32 pixels, so that every row byte of the storage
// holds pixels and the room can be read back from the row stride for any pixel format.
constexpr std::int64_t WidthGranule = 32;

struct Room {
    std::int64_t width;
    std::int64_t height;
};

Room roomOf(const Bitmap& bitmap)
{
    // A bitmap without storage has stride 0, which would divide by zero below.
    if (bitmap.stride() == 0) return {0, 0};
    return {std::int64_t(bitmap.stride() * 8 / std::size_t(bitmap.bitsPerPixel())),
            std::int64_t(bitmap.storageBytes() / bitmap.stride())};
}

std::int64_t grown(std::int64_t need, std::int64_t room, std::int64_t granule)
{
    if (need <= room) return room;
    // Growing by at least half keeps reallocations rare: room 1000 and need 1010 give 1500,
    // rounded up to 1504 for a granule of 32.
    std::int64_t target = std::max(need, room + room / 2);
    target = (target + granule - 1) / granule * granule;
    return std::min(target, MaxDimension);
}

}  // namespace

void growPicture(Bitmap& picture, std::int64_t width, std::int64_t height)
{
    width = std::max<std::int64_t>(width, picture.width());
    height = std::max<std::int64_t>(height, picture.height());
    if (width == picture.width() && height == picture.height()) return;
    if (width > MaxDimension || height > MaxDimension) throw CommandError("Out of memory");
    try {
        const Room room = roomOf(picture);
        if (width > room.width || height > room.height)
            picture.reserve(int(grown(width, room.width, WidthGranule)), int(grown(height, room.height, 1)));
        picture.resize(int(width), int(height));
    } catch (const std::bad_alloc&) {
        throw CommandError("Out of memory");
    }
}

void growPictureLeftUp(Bitmap& picture, int dx, int dy, std::int64_t width, std::int64_t height)
{
    dx = std::max(dx, 0);
    dy = std::max(dy, 0);
    // Built apart from the Picture, which stays as it was if growing throws.
    Bitmap grown(0, 0, picture.format(), picture.palette());
    growPicture(grown, std::max(std::int64_t(picture.width()) + dx, width),
                std::max(std::int64_t(picture.height()) + dy, height));
    grown.draw(picture, dx, dy);
    picture = std::move(grown);
}

}  // namespace qm
