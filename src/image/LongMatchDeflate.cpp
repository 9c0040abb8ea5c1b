#include "image/LongMatchDeflate.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace qm {

namespace {

constexpr int MaxMatch = 258;
constexpr std::ptrdiff_t Window = 32768;
constexpr std::size_t WindowMask = std::size_t(Window) - 1;
constexpr int HashBits = 16;
// Symbols per block: enough for the code tables to pay for themselves, few enough that
// each block's codes follow the picture as it changes.
constexpr std::size_t BlockSymbols = 32767;
// The most bytes one call of the match loop handles, so that positions fit in 32 bits.
constexpr std::size_t MostBytesAtOnce = std::size_t(1) << 30;

constexpr int LiteralCodes = 286, DistanceCodes = 30, LengthCodes = 19;
constexpr int EndOfBlock = 256;

constexpr std::array<int, 29> LengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> DistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                              193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> DistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block's header lists the code lengths of its length codes.
constexpr std::array<int, LengthCodes> LengthCodeOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct CodeTables {
    std::array<std::uint8_t, MaxMatch + 1> lengthCode{};  // match length -> index into LengthBase
    std::array<std::uint8_t, 512> distanceCode{};         // see distanceCodeOf
    CodeTables()
    {
        for (int code = 0; code < 29; ++code) {
            const int end = code + 1 < 29 ? LengthBase[std::size_t(code) + 1] : MaxMatch + 1;
            for (int len = LengthBase[std::size_t(code)]; len < end; ++len) lengthCode[std::size_t(len)] = std::uint8_t(code);
        }
        lengthCode[MaxMatch] = 28;  // 258 has a code of its own, not 284 with all extra bits set
        for (int code = 0; code < 30; ++code) {
            const int first = DistanceBase[std::size_t(code)] - 1;
            const int end = code + 1 < 30 ? DistanceBase[std::size_t(code) + 1] - 1 : 32768;
            for (int d = first; d < end; ++d) {
                if (d < 256) distanceCode[std::size_t(d)] = std::uint8_t(code);
                else distanceCode[256 + std::size_t(d >> 7)] = std::uint8_t(code);
            }
        }
    }
    int distanceCodeOf(int distance) const
    {
        const int d = distance - 1;
        return distanceCode[d < 256 ? std::size_t(d) : 256 + std::size_t(d >> 7)];
    }
};

const CodeTables& codeTables()
{
    static const CodeTables tables;
    return tables;
}

std::uint64_t load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint32_t load32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Writes bits from the lowest up, as deflate packs them.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out), at_(out.size()) {}
    ~BitWriter() { out_.resize(at_); }

    // Makes room for at least bytes more.
    void reserve(std::size_t bytes)
    {
        if (out_.size() - at_ < bytes + 16) out_.resize(std::max(out_.size() * 3 / 2, at_ + bytes + 16));
    }
    void put(std::uint32_t bits, int count)
    {
        acc_ |= std::uint64_t(bits) << used_;
        used_ += count;
        if (used_ >= 32) {
            const std::uint32_t word = std::uint32_t(acc_);
            std::memcpy(out_.data() + at_, &word, 4);  // little-endian: the lowest bits first
            at_ += 4;
            acc_ >>= 32;
            used_ -= 32;
        }
    }
    void alignToByte()
    {
        while (used_ > 0) {
            out_[at_++] = std::uint8_t(acc_);
            acc_ >>= 8;
            used_ = std::max(used_ - 8, 0);
        }
        acc_ = 0;
    }
    void putBytes(const std::uint8_t* p, std::size_t n)
    {
        if (n) std::memcpy(out_.data() + at_, p, n);
        at_ += n;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::size_t at_;
    std::uint64_t acc_ = 0;
    int used_ = 0;
};

// Huffman code lengths of at most limit bits for the symbols' counts (0: unused). At least
// two symbols get a code, as some decoders want of every table.
void buildCodeLengths(const std::uint32_t* counts, int symbols, int limit, std::uint8_t* lengths)
{
    std::fill(lengths, lengths + symbols, std::uint8_t(0));
    std::array<int, LiteralCodes> order{};
    int used = 0;
    for (int s = 0; s < symbols; ++s)
        if (counts[s]) order[std::size_t(used++)] = s;
    while (used < 2) {  // pad with symbols that never occur
        int s = 0;
        while (std::find(order.begin(), order.begin() + used, s) != order.begin() + used || counts[s]) ++s;
        order[std::size_t(used++)] = s;
    }
    // Least frequent first; equal counts by symbol, so the result never depends on the sort.
    std::sort(order.begin(), order.begin() + used, [&](int a, int b) {
        return counts[a] != counts[b] ? counts[a] < counts[b] : a < b;
    });
    // Two-queue Huffman construction over the sorted leaves.
    std::array<std::uint64_t, 2 * LiteralCodes> weight{};
    std::array<int, 2 * LiteralCodes> parent{};
    for (int i = 0; i < used; ++i) weight[std::size_t(i)] = std::max<std::uint32_t>(counts[order[std::size_t(i)]], 1);
    int leaf = 0, node = used, nextNode = used;
    const auto takeSmallest = [&] {
        if (leaf < used && (node >= nextNode || weight[std::size_t(leaf)] <= weight[std::size_t(node)])) return leaf++;
        return node++;
    };
    for (int made = 0; made < used - 1; ++made) {
        const int a = takeSmallest(), b = takeSmallest();
        weight[std::size_t(nextNode)] = weight[std::size_t(a)] + weight[std::size_t(b)];
        parent[std::size_t(a)] = parent[std::size_t(b)] = nextNode;
        ++nextNode;
    }
    // Depths from the root down; count leaves per depth.
    std::array<int, 2 * LiteralCodes> depth{};
    std::array<int, 2 * LiteralCodes> perLength{};
    depth[std::size_t(nextNode - 1)] = 0;
    for (int n = nextNode - 2; n >= 0; --n) depth[std::size_t(n)] = depth[std::size_t(parent[std::size_t(n)])] + 1;
    int longest = 0;
    for (int i = 0; i < used; ++i) {
        ++perLength[std::size_t(depth[std::size_t(i)])];
        longest = std::max(longest, depth[std::size_t(i)]);
    }
    // Too long codes: move pairs of leaves up and a shorter leaf down until every code fits,
    // keeping the code complete.
    for (int len = longest; len > limit; --len) {
        while (perLength[std::size_t(len)] > 0) {
            int shorter = len - 2;
            while (perLength[std::size_t(shorter)] == 0) --shorter;
            perLength[std::size_t(len)] -= 2;
            perLength[std::size_t(len) - 1] += 1;
            perLength[std::size_t(shorter) + 1] += 2;
            perLength[std::size_t(shorter)] -= 1;
        }
    }
    // The most frequent symbols get the shortest codes.
    int i = used - 1;
    for (int len = 1; len <= limit; ++len)
        for (int k = 0; k < perLength[std::size_t(len)]; ++k) lengths[order[std::size_t(i--)]] = std::uint8_t(len);
}

// Canonical codes for the lengths, bit-reversed so that BitWriter sends their highest bit first.
void buildCodes(const std::uint8_t* lengths, int symbols, std::uint16_t* codes)
{
    std::array<int, 16> perLength{};
    for (int s = 0; s < symbols; ++s) ++perLength[lengths[s]];
    perLength[0] = 0;
    std::array<int, 16> next{};
    int code = 0;
    for (int len = 1; len < 16; ++len) {
        code = (code + perLength[std::size_t(len) - 1]) << 1;
        next[std::size_t(len)] = code;
    }
    for (int s = 0; s < symbols; ++s) {
        const int len = lengths[s];
        if (!len) {
            codes[s] = 0;
            continue;
        }
        int c = next[std::size_t(len)]++, reversed = 0;
        for (int b = 0; b < len; ++b, c >>= 1) reversed = (reversed << 1) | (c & 1);
        codes[s] = std::uint16_t(reversed);
    }
}

struct Code {
    std::array<std::uint8_t, LiteralCodes> literalLength{};
    std::array<std::uint16_t, LiteralCodes> literalCode{};
    std::array<std::uint8_t, DistanceCodes> distanceLength{};
    std::array<std::uint16_t, DistanceCodes> distanceCode{};
};

const Code& fixedCode()
{
    static const Code code = [] {
        Code c;
        // The fixed code is defined over 288 symbols; the two never used still take their
        // place among the 8-bit codes, before the 9-bit ones.
        std::array<std::uint8_t, 288> lengths{};
        std::array<std::uint16_t, 288> codes{};
        for (int s = 0; s < 288; ++s) lengths[std::size_t(s)] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        buildCodes(lengths.data(), 288, codes.data());
        std::copy_n(lengths.begin(), LiteralCodes, c.literalLength.begin());
        std::copy_n(codes.begin(), LiteralCodes, c.literalCode.begin());
        c.distanceLength.fill(5);
        buildCodes(c.distanceLength.data(), DistanceCodes, c.distanceCode.data());
        return c;
    }();
    return code;
}

// A dynamic block's header: the code lengths, run-length coded, and the code that codes them.
struct DynamicHeader {
    int literals = 257, distances = 1, lengthCodes = 4;
    std::vector<std::uint16_t> runs;  // symbol | extra bits value << 5
    std::array<std::uint8_t, LengthCodes> lengths{};
    std::array<std::uint16_t, LengthCodes> codes{};
    std::uint64_t bits = 0;

    explicit DynamicHeader(const Code& code)
    {
        for (literals = LiteralCodes; literals > 257 && code.literalLength[std::size_t(literals) - 1] == 0;) --literals;
        for (distances = DistanceCodes; distances > 1 && code.distanceLength[std::size_t(distances) - 1] == 0;) --distances;
        std::vector<std::uint8_t> all(code.literalLength.begin(), code.literalLength.begin() + literals);
        all.insert(all.end(), code.distanceLength.begin(), code.distanceLength.begin() + distances);
        std::array<std::uint32_t, LengthCodes> counts{};
        const auto add = [&](int symbol, int extra) {
            runs.push_back(std::uint16_t(symbol | extra << 5));
            ++counts[std::size_t(symbol)];
        };
        for (std::size_t i = 0; i < all.size();) {
            const int len = all[i];
            std::size_t run = 1;
            while (i + run < all.size() && all[i + run] == len) ++run;
            i += run;
            if (len == 0) {
                for (; run >= 11; run -= std::min<std::size_t>(run, 138)) add(18, int(std::min<std::size_t>(run, 138) - 11));
                if (run >= 3) {
                    add(17, int(run - 3));
                    run = 0;
                }
            } else {
                add(len, 0);
                --run;
                for (; run >= 3; run -= std::min<std::size_t>(run, 6)) add(16, int(std::min<std::size_t>(run, 6) - 3));
            }
            for (; run > 0; --run) add(len, 0);
        }
        buildCodeLengths(counts.data(), LengthCodes, 7, lengths.data());
        buildCodes(lengths.data(), LengthCodes, codes.data());
        for (lengthCodes = LengthCodes; lengthCodes > 4 && lengths[std::size_t(LengthCodeOrder[std::size_t(lengthCodes) - 1])] == 0;)
            --lengthCodes;
        bits = 5 + 5 + 4 + 3 * std::uint64_t(lengthCodes);
        for (const std::uint16_t r : runs) bits += lengths[r & 31] + extraBits(r & 31);
    }
    static int extraBits(int symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0; }

    void write(BitWriter& out) const
    {
        out.put(std::uint32_t(literals - 257), 5);
        out.put(std::uint32_t(distances - 1), 5);
        out.put(std::uint32_t(lengthCodes - 4), 4);
        for (int i = 0; i < lengthCodes; ++i) out.put(lengths[std::size_t(LengthCodeOrder[std::size_t(i)])], 3);
        for (const std::uint16_t r : runs) {
            const int symbol = r & 31;
            out.put(codes[std::size_t(symbol)], lengths[std::size_t(symbol)]);
            if (extraBits(symbol)) out.put(std::uint32_t(r >> 5), extraBits(symbol));
        }
    }
};

// The symbols of one block as the match search chose them, and their counts.
class Block {
public:
    Block() { symbols_.reserve(BlockSymbols); }

    bool full() const { return symbols_.size() >= BlockSymbols; }
    bool empty() const { return symbols_.empty(); }
    void literal(std::uint8_t byte)
    {
        symbols_.push_back(byte);
        ++literalCounts_[byte];
    }
    void match(int length, int distance)
    {
        const CodeTables& t = codeTables();
        symbols_.push_back(0x80000000u | std::uint32_t(length) << 16 | std::uint32_t(distance - 1));
        ++literalCounts_[257 + std::size_t(t.lengthCode[std::size_t(length)])];
        ++distanceCounts_[std::size_t(t.distanceCodeOf(distance))];
    }

    // Writes the block the cheapest way: with its own codes, the fixed codes, or stored.
    // raw is what the block holds uncompressed.
    void write(BitWriter& out, bool final, const std::uint8_t* raw, std::size_t rawSize)
    {
        literalCounts_[EndOfBlock] = 1;
        Code dynamic;
        buildCodeLengths(literalCounts_.data(), LiteralCodes, 15, dynamic.literalLength.data());
        buildCodeLengths(distanceCounts_.data(), DistanceCodes, 15, dynamic.distanceLength.data());
        buildCodes(dynamic.literalLength.data(), LiteralCodes, dynamic.literalCode.data());
        buildCodes(dynamic.distanceLength.data(), DistanceCodes, dynamic.distanceCode.data());
        const DynamicHeader header(dynamic);
        std::uint64_t extra = 0;
        for (int c = 0; c < 29; ++c) extra += std::uint64_t(literalCounts_[257 + std::size_t(c)]) * std::uint64_t(LengthExtra[std::size_t(c)]);
        for (int c = 0; c < DistanceCodes; ++c) extra += std::uint64_t(distanceCounts_[std::size_t(c)]) * std::uint64_t(DistanceExtra[std::size_t(c)]);
        const std::uint64_t dynamicBits = 3 + header.bits + extra + codedBits(dynamic);
        const std::uint64_t fixedBits = 3 + extra + codedBits(fixedCode());
        const std::uint64_t storedBits = 3 + 7 + (rawSize / 65535 + 1) * 40 + 8 * std::uint64_t(rawSize);

        out.reserve(std::size_t(std::min({dynamicBits, fixedBits, storedBits}) / 8) + 64);
        if (storedBits < std::min(dynamicBits, fixedBits)) {
            writeStored(out, final, raw, rawSize);
        } else if (fixedBits <= dynamicBits) {
            out.put(final ? 3 : 2, 3);
            writeSymbols(out, fixedCode());
        } else {
            out.put(final ? 5 : 4, 3);
            header.write(out);
            writeSymbols(out, dynamic);
        }
        symbols_.clear();
        literalCounts_.fill(0);
        distanceCounts_.fill(0);
    }

    static void writeStored(BitWriter& out, bool final, const std::uint8_t* raw, std::size_t rawSize)
    {
        out.reserve(rawSize + (rawSize / 65535 + 1) * 5 + 8);
        do {
            const std::size_t n = std::min<std::size_t>(rawSize, 65535);
            rawSize -= n;
            out.put(final && rawSize == 0 ? 1 : 0, 3);
            out.alignToByte();
            const std::uint8_t head[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(~n), std::uint8_t(~n >> 8)};
            out.putBytes(head, 4);
            out.putBytes(raw, n);
            raw += n;
        } while (rawSize > 0);
    }

private:
    std::uint64_t codedBits(const Code& code) const
    {
        std::uint64_t bits = 0;
        for (int s = 0; s < LiteralCodes; ++s) bits += std::uint64_t(literalCounts_[std::size_t(s)]) * code.literalLength[std::size_t(s)];
        for (int s = 0; s < DistanceCodes; ++s)
            bits += std::uint64_t(distanceCounts_[std::size_t(s)]) * code.distanceLength[std::size_t(s)];
        return bits;
    }

    void writeSymbols(BitWriter& out, const Code& code) const
    {
        const CodeTables& t = codeTables();
        for (const std::uint32_t s : symbols_) {
            if (!(s & 0x80000000u)) {
                out.put(code.literalCode[s], code.literalLength[s]);
                continue;
            }
            const int length = int(s >> 16 & 0x1FF), distance = int(s & 0xFFFF) + 1;
            const std::size_t lc = t.lengthCode[std::size_t(length)];
            out.put(code.literalCode[257 + lc], code.literalLength[257 + lc]);
            if (LengthExtra[lc]) out.put(std::uint32_t(length - LengthBase[lc]), LengthExtra[lc]);
            const std::size_t dc = std::size_t(t.distanceCodeOf(distance));
            out.put(code.distanceCode[dc], code.distanceLength[dc]);
            if (DistanceExtra[dc]) out.put(std::uint32_t(distance - DistanceBase[dc]), DistanceExtra[dc]);
        }
        out.put(code.literalCode[EndOfBlock], code.literalLength[EndOfBlock]);
    }

    std::vector<std::uint32_t> symbols_;  // a literal byte, or 1 << 31 | length << 16 | distance - 1
    std::array<std::uint32_t, LiteralCodes> literalCounts_{};
    std::array<std::uint32_t, DistanceCodes> distanceCounts_{};
};

int matchLength(const std::uint8_t* a, const std::uint8_t* b, int most)
{
    int len = 0;
    while (len < most) {
        const std::uint64_t diff = load64(a + len) ^ load64(b + len);
        if (diff) return std::min(most, len + __builtin_ctzll(diff) / 8);
        len += 8;
    }
    return most;
}

struct Found {
    int length = 0;
    int distance = 0;
};

constexpr std::int32_t Nowhere = INT32_MIN / 2;

template <int MinMatch>
std::uint32_t hashAt(const std::uint8_t* p)
{
    // The first MinMatch bytes at p, the ones after them shifted out.
    return std::uint32_t(((load64(p) << (64 - 8 * MinMatch)) * 0x9E3779B97F4A7C15ull) >> (64 - HashBits));
}

// Earlier places with the same first MinMatch bytes, newest first, as chains through the
// last 32 KiB. Quick to keep up; a search walks the chain until settings.searchDepth places
// (a quarter as many once a match of goodLength is in hand).
//
// Palette rows (MinMatch 4) also gain from three-byte matches close by: where the chain has
// nothing, the newest place with the same three bytes is taken if it lies at most 4 KiB back.
template <int MinMatch>
class HashChains {
public:
    static constexpr bool ShortNearby = MinMatch == 4;
    static constexpr std::int32_t ShortReach = 4096;

    HashChains(const std::uint8_t* buffer, std::int32_t end, const LongMatchSettings& settings)
        : buffer_(buffer), end_(end), settings_(settings), head_(std::size_t(1) << HashBits, Nowhere),
          previous_(std::size_t(Window), Nowhere), nearby_(ShortNearby ? std::size_t(1) << HashBits : 0, Nowhere)
    {
    }

    void skip(std::int32_t pos)
    {
        insert(pos);
        if (ShortNearby) nearby_[hashAt<3>(buffer_ + pos)] = pos;
    }

    // Adds pos and finds the longest match there longer than atLeast.
    Found find(std::int32_t pos, int atLeast)
    {
        std::int32_t candidate = insert(pos);
        std::int32_t near = Nowhere;
        if (ShortNearby) {
            std::int32_t& newest = nearby_[hashAt<3>(buffer_ + pos)];
            near = newest;
            newest = pos;
        }
        Found best;
        const int most = std::min(MaxMatch, int(end_ - pos));
        int bestLength = std::max(atLeast, MinMatch - 1);
        if (bestLength >= most || atLeast >= settings_.niceLength) return best;
        int chain = atLeast >= settings_.goodLength ? std::max(1, settings_.searchDepth >> 2) : settings_.searchDepth;
        const std::uint8_t* here = buffer_ + pos;
        // Distances stop one short of the window: the place a full window back shares its
        // chain link with pos, which has just replaced it.
        const std::int32_t oldest = pos - std::int32_t(Window);
        for (; candidate > oldest && candidate >= 0 && chain-- > 0; candidate = previous_[std::size_t(candidate) & WindowMask]) {
            const std::uint8_t* there = buffer_ + candidate;
            if (there[bestLength] != here[bestLength] || load32(there) != load32(here)) continue;
            const int length = matchLength(there, here, most);
            if (length > bestLength) {
                bestLength = length;
                best = {length, int(pos - candidate)};
                if (length >= settings_.niceLength || length >= most) break;
            }
        }
        if (ShortNearby && best.length == 0 && atLeast < 3 && near > pos - ShortReach && near >= 0) {
            const int length = matchLength(buffer_ + near, here, most);
            if (length >= 3) best = {length, int(pos - near)};
        }
        return best;
    }

private:
    std::int32_t insert(std::int32_t pos)
    {
        std::int32_t& head = head_[hashAt<MinMatch>(buffer_ + pos)];
        const std::int32_t earlier = head;
        previous_[std::size_t(pos) & WindowMask] = earlier;
        head = pos;
        return earlier;
    }

    const std::uint8_t* buffer_;
    std::int32_t end_;
    const LongMatchSettings& settings_;
    std::vector<std::int32_t> head_;
    std::vector<std::int32_t> previous_;  // per place, the previous one with its hash
    std::vector<std::int32_t> nearby_;    // per hash of three bytes, the newest place
};

// Compresses buffer[start, end) with buffer[0, start) as what came before; buffer holds 8
// readable bytes past end.
template <int MinMatch>
void compress(const std::uint8_t* buffer, std::int32_t start, std::int32_t end, bool last, const LongMatchSettings& settings,
              BitWriter& out)
{
    HashChains<MinMatch> finder(buffer, end, settings);
    for (std::int32_t pos = std::max<std::int32_t>(0, start - std::int32_t(Window)); pos + MinMatch <= end && pos < start; ++pos)
        finder.skip(pos);

    Block block;
    std::int32_t blockStart = start;
    const auto flushIfFull = [&](std::int32_t blockEnd) {
        if (block.full()) {
            block.write(out, false, buffer + blockStart, std::size_t(blockEnd - blockStart));
            blockStart = blockEnd;
        }
    };

    Found held;  // the match at pos - 1, if any
    bool pending = false;  // whether pos - 1 still needs a literal or a match
    std::int32_t pos = start;
    while (pos < end) {
        Found current;
        if (pos + MinMatch <= end) current = finder.find(pos, held.length);
        if (pending && held.length >= 3 && current.length <= held.length) {
            block.match(held.length, held.distance);
            const std::int32_t matchEnd = pos - 1 + held.length;
            for (std::int32_t p = pos + 1; p < matchEnd && p + MinMatch <= end; ++p) finder.skip(p);
            pos = matchEnd;
            held = {};
            pending = false;
            flushIfFull(pos);
            continue;
        }
        if (pending) {
            block.literal(buffer[pos - 1]);
            flushIfFull(pos);
        }
        held = current;
        pending = true;
        ++pos;
    }
    if (pending) block.literal(buffer[pos - 1]);

    if (!block.empty() || last) block.write(out, last, buffer + blockStart, std::size_t(end - blockStart));
    if (!last) Block::writeStored(out, false, nullptr, 0);  // the sync flush: an empty stored block
    out.alignToByte();
}

}  // namespace

void deflateLongMatches(const std::uint8_t* data, std::size_t size, const std::uint8_t* dictionary,
                        std::size_t dictionarySize, bool last, const LongMatchSettings& settings,
                        std::vector<std::uint8_t>& out)
{
    if (dictionarySize > std::size_t(Window)) {
        dictionary += dictionarySize - std::size_t(Window);
        dictionarySize = std::size_t(Window);
    }
    // Very large inputs go in pieces, each primed with the end of the one before.
    while (size > MostBytesAtOnce) {
        deflateLongMatches(data, MostBytesAtOnce, dictionary, dictionarySize, false, settings, out);
        dictionary = data + MostBytesAtOnce - std::size_t(Window);
        dictionarySize = std::size_t(Window);
        data += MostBytesAtOnce;
        size -= MostBytesAtOnce;
    }
    // The dictionary and the data side by side, with room to read a word past the end.
    thread_local std::vector<std::uint8_t> buffer;
    buffer.resize(dictionarySize + size + 8);
    if (dictionarySize) std::memcpy(buffer.data(), dictionary, dictionarySize);
    if (size) std::memcpy(buffer.data() + dictionarySize, data, size);
    std::memset(buffer.data() + dictionarySize + size, 0, 8);
    BitWriter writer(out);
    writer.reserve(size / 2 + 64);
    const std::int32_t start = std::int32_t(dictionarySize), end = std::int32_t(dictionarySize + size);
    const std::uint8_t* b = buffer.data();
    if (settings.minMatch == 4) compress<4>(b, start, end, last, settings, writer);
    else compress<6>(b, start, end, last, settings, writer);
    if (buffer.size() > (std::size_t(64) << 20)) buffer = {};  // keep a band's worth, not a whole picture's
}

}  // namespace qm
