#include "find/Fold.h"

#include <QChar>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <immintrin.h>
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

// Blocks of Latin and Russian text at once: a block whose every byte is ASCII or part of a letter
// of U+0400..U+045F (lead byte D0 or D1), which fold to letters of the same range, is folded in
// registers. Each byte is decided from itself and its neighbours (the block is also read one byte
// earlier and one byte later), so that no byte moves across the register. A block returns how far
// it got (one byte short when its last byte begins a letter: that letter goes with the next
// block, from its bytes as they were, since the output may be the input), or 0 when the bytes
// need the general path. The byte before the block ends a character.
#if defined(__SSE2__)
#define KV_FOLD_BLOCK(W, V, LOAD, STORE, SET1, AND, ANDNOT, OR, XOR, ADD, CMPEQ, CMPGT, MOVEMASK, LAST)          \
    {                                                                                                            \
        const V v = LOAD(reinterpret_cast<const V*>(s + i));                                                     \
        const V upper = AND(CMPGT(v, SET1('A' - 1)), CMPGT(SET1('Z' + 1), v));                                   \
        V out = ADD(v, AND(upper, SET1(0x20)));                                                                  \
        if (MOVEMASK(v) == 0) {                                                                                  \
            STORE(reinterpret_cast<V*>(o + i), out);                                                             \
            return W;                                                                                            \
        }                                                                                                        \
        const V next = XOR(LOAD(reinterpret_cast<const V*>(s + i + 1)), SET1(char(0x80)));                       \
        const V prev = LOAD(reinterpret_cast<const V*>(s + i - 1));                                              \
        const V here = XOR(v, SET1(char(0x80)));                                                                 \
        const V d0 = CMPEQ(v, SET1(char(0xD0)));                                                                 \
        const V d1 = CMPEQ(v, SET1(char(0xD1)));                                                                 \
        const V p0 = CMPEQ(prev, SET1(char(0xD0)));                                                              \
        const V p1 = CMPEQ(prev, SET1(char(0xD1)));                                                              \
        const V lead = OR(d0, d1);                                                                               \
        const V high = CMPGT(SET1(0), v);                                                                        \
        const V nextIsContinuation = AND(CMPGT(next, SET1(-1)), CMPGT(SET1(0x40), next));                        \
        const V odd = OR(OR(XOR(high, OR(lead, OR(p0, p1))), ANDNOT(nextIsContinuation, lead)),                  \
                         AND(d1, CMPGT(next, SET1(0x1F))));                                                      \
        if (MOVEMASK(odd) != 0)                                                                                  \
            return 0;                                                                                            \
        /* D0 80..8F (Ѐ..Џ) -> D1 90..9F; D0 90..9F (А..П) -> D0 B0..BF; D0 A0..AF (Р..Я) -> D1 80..8F. */ \
        const V nextBelow10 = CMPGT(SET1(0x10), next);                                                           \
        const V nextIn20 = AND(CMPGT(next, SET1(0x1F)), CMPGT(SET1(0x30), next));                                \
        out = ADD(out, AND(AND(d0, OR(nextBelow10, nextIn20)), SET1(1)));                                        \
        const V in00 = CMPGT(SET1(0x10), here);                                                                  \
        const V in10 = AND(CMPGT(here, SET1(0x0F)), CMPGT(SET1(0x20), here));                                    \
        const V in20 = AND(CMPGT(here, SET1(0x1F)), CMPGT(SET1(0x30), here));                                    \
        out =                                                                                                    \
            ADD(out, AND(p0, OR(OR(AND(in00, SET1(0x10)), AND(in10, SET1(0x20))), AND(in20, SET1(-0x20)))));     \
        /* Ё (D0 81) and ё (D1 91) -> е (D0 B5). */                                                           \
        const V ioLead = OR(AND(d0, CMPEQ(next, SET1(0x01))), AND(d1, CMPEQ(next, SET1(0x11))));                 \
        const V ioNext = OR(AND(p0, CMPEQ(here, SET1(0x01))), AND(p1, CMPEQ(here, SET1(0x11))));                 \
        out = OR(ANDNOT(ioLead, out), AND(ioLead, SET1(char(0xD0))));                                            \
        out = OR(ANDNOT(ioNext, out), AND(ioNext, SET1(char(0xB5))));                                            \
        const bool split = static_cast<unsigned>(MOVEMASK(lead)) >> (W - 1);                                     \
        if (split)                                                                                               \
            out = OR(ANDNOT(LAST, out), AND(LAST, v));                                                           \
        STORE(reinterpret_cast<V*>(o + i), out);                                                                 \
        return split ? W - 1 : W;                                                                                \
    }

std::size_t foldBlock16(const unsigned char* s, std::size_t i, unsigned char* o)
{
    KV_FOLD_BLOCK(16, __m128i, _mm_loadu_si128, _mm_storeu_si128, _mm_set1_epi8, _mm_and_si128,
                  _mm_andnot_si128, _mm_or_si128, _mm_xor_si128, _mm_add_epi8, _mm_cmpeq_epi8, _mm_cmpgt_epi8,
                  _mm_movemask_epi8, _mm_slli_si128(_mm_set1_epi8(-1), 15))
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KV_FOLD_AVX2 1
__attribute__((target("avx2"))) std::size_t foldBlock32(const unsigned char* s, std::size_t i,
                                                        unsigned char* o)
{
    KV_FOLD_BLOCK(32, __m256i, _mm256_loadu_si256, _mm256_storeu_si256, _mm256_set1_epi8, _mm256_and_si256,
                  _mm256_andnot_si256, _mm256_or_si256, _mm256_xor_si256, _mm256_add_epi8, _mm256_cmpeq_epi8,
                  _mm256_cmpgt_epi8, _mm256_movemask_epi8,
                  _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0, -1))
}

__attribute__((target("avx2"))) std::size_t
foldBlocks32(const unsigned char* s, std::size_t i, std::size_t size, unsigned char* o, const char16_t* basic)
{
    while (i + 33 <= size) {
        if (const std::size_t done = foldBlock32(s, i, o)) {
            i += done;
            continue;
        }
        for (const std::size_t end = i + 32; i < end;)
            i += foldOne(s, i, size, o, basic);
    }
    return i;
}
#endif
#undef KV_FOLD_BLOCK
#endif

} // namespace

void FoldUtf8(const char* in, std::size_t size, char* out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    auto* o = reinterpret_cast<unsigned char*>(out);
    const char16_t* basic = table().basic.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // The blocks read the byte before them: the first character goes the general way.
    if (size > 0)
        i = foldOne(s, 0, size, o, basic);
#if defined(KV_FOLD_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        i = foldBlocks32(s, i, size, o, basic);
#endif
    while (i + 17 <= size) {
        if (const std::size_t done = foldBlock16(s, i, o)) {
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
