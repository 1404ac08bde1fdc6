#include "find/Fold.h"

#include <QChar>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv {

namespace {

constexpr char32_t SmallIo = 0x0451; // ё
constexpr char32_t SmallIe = 0x0435; // е

int utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

char32_t foldSlow(char32_t c)
{
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    char32_t lower = QChar::toLower(c);
    if (lower == SmallIo)
        lower = SmallIe;
    return utf8Length(lower) == utf8Length(c) ? lower : c;
}

// Every code point of the basic plane folded, computed once.
struct FoldTable
{
    FoldTable()
    {
        for (char32_t c = 0; c < 0x10000; ++c)
            basic[c] = char16_t(foldSlow(c));
    }
    std::array<char16_t, 0x10000> basic;
};

const FoldTable& table()
{
    static const std::unique_ptr<FoldTable> instance = std::make_unique<FoldTable>();
    return *instance;
}

// Lower-cases eight ASCII bytes at once (the caller has checked that none has its high bit set).
std::uint64_t lowerAscii8(std::uint64_t w)
{
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    const std::uint64_t aboveA = w + (0x80 - 'A') * Ones;     // high bit set where byte >= 'A'
    const std::uint64_t aboveZ = w + (0x80 - 'Z' - 1) * Ones; // high bit set where byte > 'Z'
    const std::uint64_t upper = (aboveA & ~aboveZ) & (0x80 * Ones);
    return w | (upper >> 2);
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

} // namespace

char32_t FoldCodePoint(char32_t c)
{
    return c < 0x10000 ? table().basic[c] : foldSlow(c);
}

namespace {

// One character at s[i] (or one byte that begins none) folded into o[i...]; returns its length.
std::size_t foldOne(const unsigned char* s, std::size_t i, std::size_t size, unsigned char* o,
                    const char16_t* basic)
{
    const unsigned char c = s[i];
    if (c < 0x80) {
        o[i] = (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF && i + 1 < size && isContinuation(s[i + 1])) {
        const char32_t f = basic[((c & 0x1F) << 6) | (s[i + 1] & 0x3F)];
        o[i] = static_cast<unsigned char>(0xC0 | (f >> 6));
        o[i + 1] = static_cast<unsigned char>(0x80 | (f & 0x3F));
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF && i + 2 < size && isContinuation(s[i + 1]) && isContinuation(s[i + 2])) {
        const char32_t cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
        const char32_t f = cp < 0x800 ? cp : basic[cp]; // an overlong form stays as it is
        o[i] = static_cast<unsigned char>(0xE0 | (f >> 12));
        o[i + 1] = static_cast<unsigned char>(0x80 | ((f >> 6) & 0x3F));
        o[i + 2] = static_cast<unsigned char>(0x80 | (f & 0x3F));
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4 && i + 3 < size && isContinuation(s[i + 1]) && isContinuation(s[i + 2]) &&
        isContinuation(s[i + 3])) {
        const char32_t cp =
            ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
        const char32_t f = cp < 0x10000 || cp > 0x10FFFF ? cp : foldSlow(cp);
        o[i] = static_cast<unsigned char>(0xF0 | (f >> 18));
        o[i + 1] = static_cast<unsigned char>(0x80 | ((f >> 12) & 0x3F));
        o[i + 2] = static_cast<unsigned char>(0x80 | ((f >> 6) & 0x3F));
        o[i + 3] = static_cast<unsigned char>(0x80 | (f & 0x3F));
        return 4;
    }
    o[i] = c;
    return 1;
}

#if defined(__SSE2__)
// Sixteen bytes of Latin and Russian text at once. Folds s[i, i + 16) into o when every byte
// is ASCII or part of a letter of U+0400..U+045F (lead byte D0 or D1), which fold to letters of
// the same block; returns how far it got (15 when the last byte begins a letter), or 0 when the
// bytes need the general path. Reads s[i + 16] as well.
std::size_t foldBlock(const unsigned char* s, std::size_t i, unsigned char* o)
{
    const auto byte = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, byte('A' - 1)), _mm_cmplt_epi8(v, byte('Z' + 1)));
    __m128i out = _mm_add_epi8(v, _mm_and_si128(upper, byte(0x20)));
    if (_mm_movemask_epi8(v) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), out);
        return 16;
    }

    // At each lead byte, the byte after it: c ^ 0x80 is 0..0x3F for a continuation byte.
    const __m128i next =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1)), byte(0x80));
    const __m128i d0 = _mm_cmpeq_epi8(v, byte(0xD0));
    const __m128i d1 = _mm_cmpeq_epi8(v, byte(0xD1));
    const __m128i lead = _mm_or_si128(d0, d1);
    const __m128i nextIsContinuation =
        _mm_and_si128(_mm_cmpgt_epi8(next, byte(-1)), _mm_cmplt_epi8(next, byte(0x40)));
    const __m128i high = _mm_cmplt_epi8(v, _mm_setzero_si128());
    const __m128i below10 = _mm_cmplt_epi8(next, byte(0x10));
    const __m128i below20 = _mm_cmplt_epi8(next, byte(0x20));
    const __m128i below30 = _mm_cmplt_epi8(next, byte(0x30));
    // Every high byte a lead or the continuation after one, every lead followed by one, and no
    // letter of U+0460..U+047F (D1 A0..BF), whose cases alternate.
    const __m128i odd =
        _mm_or_si128(_mm_or_si128(_mm_xor_si128(high, _mm_or_si128(lead, _mm_slli_si128(lead, 1))),
                                  _mm_andnot_si128(nextIsContinuation, lead)),
                     _mm_andnot_si128(below20, d1));
    if (_mm_movemask_epi8(odd) != 0)
        return 0;

    // D0 80..8F (Ѐ..Џ) -> D1 90..9F; D0 90..9F (А..П) -> D0 B0..BF; D0 A0..AF (Р..Я) -> D1 80..8F.
    const __m128i toIo = _mm_and_si128(d0, below10);
    const __m128i toA = _mm_and_si128(d0, _mm_andnot_si128(below10, below20));
    const __m128i toEr = _mm_and_si128(d0, _mm_andnot_si128(below20, below30));
    const __m128i leadDelta = _mm_and_si128(_mm_or_si128(toIo, toEr), byte(1));
    const __m128i nextDelta =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(toIo, byte(0x10)), _mm_and_si128(toA, byte(0x20))),
                     _mm_and_si128(toEr, byte(-0x20)));
    out = _mm_add_epi8(out, leadDelta);
    out = _mm_add_epi8(out, _mm_slli_si128(nextDelta, 1));
    // Ё (D0 81) and ё (D1 91) -> е (D0 B5).
    const __m128i io = _mm_or_si128(_mm_and_si128(d0, _mm_cmpeq_epi8(next, byte(0x01))),
                                    _mm_and_si128(d1, _mm_cmpeq_epi8(next, byte(0x11))));
    const __m128i ioNext = _mm_slli_si128(io, 1);
    out = _mm_or_si128(_mm_andnot_si128(io, out), _mm_and_si128(io, byte(0xD0)));
    out = _mm_or_si128(_mm_andnot_si128(ioNext, out), _mm_and_si128(ioNext, byte(0xB5)));
    // A letter that begins in the last byte is folded with the next sixteen, from its bytes as
    // they were (the output may be the input).
    const bool split = _mm_movemask_epi8(lead) & 0x8000;
    if (split) {
        const __m128i last = _mm_slli_si128(_mm_set1_epi8(-1), 15);
        out = _mm_or_si128(_mm_andnot_si128(last, out), _mm_and_si128(last, v));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), out);
    return split ? 15 : 16;
}
#endif

} // namespace

void FoldUtf8(const char* in, std::size_t size, char* out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    auto* o = reinterpret_cast<unsigned char*>(out);
    const char16_t* basic = table().basic.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    while (i + 17 <= size) {
        if (const std::size_t done = foldBlock(s, i, o)) {
            i += done;
            continue;
        }
        for (const std::size_t end = i + 16; i < end;)
            i += foldOne(s, i, size, o, basic);
    }
#endif
    while (i < size) {
        if (i + 8 <= size) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                w = lowerAscii8(w);
                std::memcpy(o + i, &w, 8);
                i += 8;
                continue;
            }
        }
        i += foldOne(s, i, size, o, basic);
    }
}

std::string FoldUtf8(std::string_view text)
{
    std::string folded(text.size(), '\0');
    FoldUtf8(text.data(), text.size(), folded.data());
    return folded;
}

QString FoldText(const QString& text)
{
    QString folded = text;
    char16_t* units = reinterpret_cast<char16_t*>(folded.data());
    const qsizetype size = folded.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = units[i];
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t f = foldSlow(QChar::surrogateToUcs4(u, units[i + 1]));
            units[i] = QChar::highSurrogate(f);
            units[i + 1] = QChar::lowSurrogate(f);
            ++i;
        } else {
            units[i] = table().basic[u];
        }
    }
    return folded;
}

} // namespace kv
