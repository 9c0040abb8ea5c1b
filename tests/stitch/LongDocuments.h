#pragma once

#include "image/Bitmap.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qm::test {

// Long documents of the kinds people scroll through for whole minutes, which repeat themselves a
// great deal: every short run of pixels in them appears hundreds of times.
enum class LongKind {
    Terminal,     // a shell session: prompts, command output, blank lines, the same lines again
    Spreadsheet,  // a grid of cells with few different values
    Listing,      // program code with deep indentation and repeated statements
};

namespace detail {

// A fixed-width font of 6 x 13 cells: each character a pattern of its own from its code.
inline void drawText(Bitmap& b, int x0, int y0, const std::string& text, Color ink)
{
    constexpr int CellW = 6, GlyphW = 5, GlyphH = 9;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ') continue;
        std::uint32_t bits = c * 2654435761u;
        for (int y = 0; y < GlyphH; ++y) {
            bits = bits * 1664525u + 1013904223u + c;
            for (int x = 0; x < GlyphW; ++x)
                if ((bits >> (8 + x * 3)) & 1) b.setPixel(x0 + int(i) * CellW + x, y0 + 2 + y, ink);
        }
    }
}

inline std::string pick(std::mt19937& rng, const std::vector<std::string>& words) { return words[rng() % words.size()]; }

inline std::string terminalLine(std::mt19937& rng)
{
    static const std::vector<std::string> commands{"ls -l", "make -j8", "git status", "cd ..", "less log.txt",
                                                   "grep -rn main src", "./run.sh"};
    static const std::vector<std::string> words{"src", "main.c", "total", "drwxr-xr-x", "user", "4096", "Dec",
                                                "31", "build", "ok", "error:", "warning:", "-rw-r--r--", "1"};
    switch (rng() % 6) {
    case 0: return "user@host:~/project$ " + pick(rng, commands);
    case 1: return "";
    default: {
        std::string line;
        const int n = 3 + int(rng() % 8);
        for (int i = 0; i < n; ++i) line += pick(rng, words) + (rng() % 3 ? " " : "  ");
        return line;
    }
    }
}

inline std::string spreadsheetLine(std::mt19937& rng)
{
    static const std::vector<std::string> cells{"   0 ", "  12 ", " 100 ", "  n/a", " yes ", "  no ", "   1 "};
    std::string line = "|";
    for (int i = 0; i < 12; ++i) line += pick(rng, cells) + "|";
    return line;
}

inline std::string listingLine(std::mt19937& rng)
{
    static const std::vector<std::string> statements{"i = i + 1;", "return 0;", "}", "{", "x = f(x);",
                                                     "if (x == 0) {", "} else {", "// nothing", "break;"};
    const int depth = int(rng() % 6);
    return std::string(std::size_t(4 * depth), ' ') + pick(rng, statements);
}

}  // namespace detail

// A document of the kind, `width` pixels wide and `height` high, lines of 13 pixels.
inline Bitmap longDocument(LongKind kind, int width, int height, unsigned seed)
{
    Bitmap b(width, height, PixelFormat::Bit32);
    b.fill(White);
    std::mt19937 rng(seed);
    constexpr int LineH = 13;
    for (int y = 2; y + LineH <= height; y += LineH) {
        std::string line = kind == LongKind::Terminal      ? detail::terminalLine(rng)
                           : kind == LongKind::Spreadsheet ? detail::spreadsheetLine(rng)
                                                           : detail::listingLine(rng);
        if (kind == LongKind::Spreadsheet) {
            for (int x = 0; x < width; ++x) b.setPixel(x, y + LineH - 1, rgb(200, 200, 200));
        }
        detail::drawText(b, 2, y, line, kind == LongKind::Listing && rng() % 4 == 0 ? rgb(0, 0, 160) : rgb(20, 20, 20));
    }
    return b;
}

}  // namespace qm::test
