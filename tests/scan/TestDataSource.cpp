// A TWAIN 2 data source for the tests, loaded by the real Source Manager from its data-source
// folder. Built twice: TEST_SOURCE_VARIANT 0 is a flatbed sending one packed DIB, 1 a camera
// sending one TIFF file. QUILTMARK_TEST_SOURCE in the environment changes what enabling does:
// "cancel" closes the source's dialog without an image, "fail-enable" refuses to enable.
#include "TestSourceImages.h"

#include "scan/TwainTypes.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qm::twain;

namespace {

// Fixed when the library is built; it selects the identity, the picture and the format that is
// sent.
constexpr int Variant = TEST_SOURCE_VARIANT;

// Filled in by DS_Entry: the entry points by DAT_ENTRYPOINT, both identities by MSG_OPENDS. Both
// messages must have come before the source is enabled, because notifyApp calls through dsm with
// self and app.
TW_ENTRYPOINT dsm{};
TW_IDENTITY self{};
TW_IDENTITY app{};

void fillIdentity(TW_IDENTITY& id)
{
    // The Id is the Source Manager's to assign, so it survives the clearing of all other fields.
    const TW_UINT32 keep = id.Id;
    id = {};
    id.Id = keep;
    id.Version.MajorNum = 1;
    id.Version.Language = TWLG_ENGLISH_USA;
    id.Version.Country = TWCY_USA;
    setText(id.Version.Info, Variant == testsource::Flatbed ? "1.0 test flatbed" : "1.0 test camera");
    id.ProtocolMajor = 2;
    id.ProtocolMinor = 4;
    // DF_DS2 declares a TWAIN 2 source, the kind to which the Source Manager hands its entry
    // points and memory functions.
    id.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
    setText(id.Manufacturer, "Quiltmark Tests");
    setText(id.ProductFamily, "Test Sources");
    setText(id.ProductName, Variant == testsource::Flatbed ? "Test Flatbed" : "Test Camera");
}

// Stores the low byte first whatever the machine's own order: 0x1234 becomes 34 12. The buffer
// must already reach past at + 1.
void put16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// 24 bits, bottom row first, rows padded to 4 bytes.
std::vector<std::uint8_t> packedDib()
{
    const int w = testsource::width(Variant), h = testsource::height(Variant);
    // Rounds the row up to a multiple of 4: 37 pixels take 111 bytes, 111 + 3 = 114, and clearing
    // the two low bits gives 112.
    const std::size_t line = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
    std::vector<std::uint8_t> b(40 + line * h);
    put32(b, 0, 40);
    put32(b, 4, std::uint32_t(w));
    // A positive height means that the bottom row comes first, which the row index in the loop
    // below has to match.
    put32(b, 8, std::uint32_t(h));
    put16(b, 12, 1);
    put16(b, 14, 24);
    put32(b, 20, std::uint32_t(line * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = testsource::pixel(Variant, x, y);
            // Turns the rows over: with 23 rows of 112 bytes, picture row 0 starts at 40 + 112 *
            // 22 = 2504 and row 22 right after the header.
            std::uint8_t* p = &b[40 + line * std::size_t(h - 1 - y) + 3 * std::size_t(x)];
            // The colour is 0x00RRGGBB, so taking the low byte first gives the blue, green, red
            // order of a DIB.
            p[0] = std::uint8_t(c);
            p[1] = std::uint8_t(c >> 8);
            p[2] = std::uint8_t(c >> 16);
        }
    return b;
}

// A baseline little-endian TIFF file: RGB, 8 bits a sample, one uncompressed strip.
std::vector<std::uint8_t> tiffFile()
{
    const int w = testsource::width(Variant), h = testsource::height(Variant);
    const std::size_t pixels = std::size_t(w) * h * 3;
    constexpr int entries = 10;
    // The directory is a 2-byte count, 12 bytes an entry and a 4-byte link to the next one. With
    // 10 entries, bits is 8 + 2 + 120 + 4 = 134, and the pixels start 6 bytes later at 140.
    const std::size_t ifd = 8, bits = ifd + 2 + 12 * entries + 4, data = bits + 6;
    std::vector<std::uint8_t> b(data + pixels);
    b[0] = 'I';
    b[1] = 'I';
    put16(b, 2, 42);
    put32(b, 4, std::uint32_t(ifd));
    put16(b, ifd, entries);
    std::size_t at = ifd + 2;
    // Writes one directory entry at the running position and moves on by 12 bytes. The number of
    // calls must equal entries, since the offsets above were worked out from it.
    const auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        put16(b, at, tag);
        put16(b, at + 2, type);
        put32(b, at + 4, count);
        // A single 16-bit value sits in the first two bytes of the 4-byte field; the other two
        // stay zero from the vector's construction.
        if (type == 3 && count == 1) put16(b, at + 8, value);
        else put32(b, at + 8, value);
        at += 12;
    };
    constexpr unsigned Short = 3, Long = 4;
    // TIFF wants the entries in ascending order of tag, so a new one has to go in its numeric
    // place.
    entry(256, Long, 1, std::uint32_t(w));                    // ImageWidth
    entry(257, Long, 1, std::uint32_t(h));                    // ImageLength
    // Three 16-bit values need 6 bytes and do not fit the 4-byte field, so the entry holds the
    // offset where they are written below.
    entry(258, Short, 3, std::uint32_t(bits));                // BitsPerSample, out of line
    entry(259, Short, 1, 1);                                  // Compression: none
    entry(262, Short, 1, 2);                                  // PhotometricInterpretation: RGB
    entry(273, Long, 1, std::uint32_t(data));                 // StripOffsets
    entry(277, Short, 1, 3);                                  // SamplesPerPixel
    entry(278, Long, 1, std::uint32_t(h));                    // RowsPerStrip
    entry(279, Long, 1, std::uint32_t(pixels));               // StripByteCounts
    entry(284, Short, 1, 1);                                  // PlanarConfiguration: chunky
    put32(b, at, 0);                                          // no next IFD
    for (int i = 0; i < 3; ++i) put16(b, bits + 2 * i, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = testsource::pixel(Variant, x, y);
            // Unlike the DIB, the rows run from the top, have no padding, and store red first.
            std::uint8_t* p = &b[data + (std::size_t(y) * w + x) * 3];
            p[0] = std::uint8_t(c >> 16);
            p[1] = std::uint8_t(c >> 8);
            p[2] = std::uint8_t(c);
        }
    return b;
}

TW_UINT16 notifyApp(TW_UINT16 msg) { return dsm.DSM_Entry(&self, &app, DG_CONTROL, DAT_NULL, msg, nullptr); }

// data points at the application's handle variable. The memory comes from the Source Manager's
// allocator, so the application can free it after the transfer; the handle is stored only once the
// image has been copied in.
TW_UINT16 transfer(TW_MEMREF data)
{
    const std::vector<std::uint8_t> image = Variant == testsource::Flatbed ? packedDib() : tiffFile();
    TW_HANDLE handle = dsm.DSM_MemAllocate(TW_UINT32(image.size()));
    if (!handle) return TWRC_FAILURE;
    std::memcpy(dsm.DSM_MemLock(handle), image.data(), image.size());
    dsm.DSM_MemUnlock(handle);
    *static_cast<TW_HANDLE*>(data) = handle;
    return TWRC_XFERDONE;
}

// Read again at each enabling, so a change in the environment takes effect without reloading the
// source. An unset variable matches neither keyword, and the source then reports an image.
std::string script()
{
    const char* s = std::getenv("QUILTMARK_TEST_SOURCE");
    return s ? s : "";
}

}  // namespace

// The Source Manager looks this function up by name, hence the C linkage and the default
// visibility. Requests are told apart by group, data type and message, and whatever is not handled
// here returns TWRC_FAILURE.
extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat,
                                                                     TW_UINT16 msg, TW_MEMREF data)
{
    if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
        auto* id = static_cast<TW_IDENTITY*>(data);
        switch (msg) {
        case MSG_GET: fillIdentity(*id); return TWRC_SUCCESS;
        case MSG_OPENDS:
            // Keeps the identity as the Source Manager passed it, Id included, because notifyApp
            // must later name the source by it.
            self = *id;
            if (origin) app = *origin;
            return TWRC_SUCCESS;
        case MSG_CLOSEDS: return TWRC_SUCCESS;
        default: return TWRC_FAILURE;
        }
    }
    if (dg == DG_CONTROL && dat == DAT_ENTRYPOINT && msg == MSG_SET) {
        dsm = *static_cast<TW_ENTRYPOINT*>(data);
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
        if (msg == MSG_DISABLEDS) return TWRC_SUCCESS;
        if (msg != MSG_ENABLEDS) return TWRC_FAILURE;
        const std::string what = script();
        // Refusing comes before any notice, so the application hears of neither an image nor a
        // closed dialog.
        if (what == "fail-enable") return TWRC_FAILURE;
        // The user either scans at once or closes the dialog; the notice goes through the
        // application's callback, which the Source Manager calls.
        notifyApp(what == "cancel" ? MSG_CLOSEDSREQ : MSG_XFERREADY);
        return TWRC_SUCCESS;
    }
    if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET) return transfer(data);
    if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS) {
        // One image for each enabling: a count of zero tells the application that no further
        // transfer follows.
        static_cast<TW_PENDINGXFERS*>(data)->Count = 0;
        return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
}
