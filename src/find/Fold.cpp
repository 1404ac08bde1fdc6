#include "find/Fold.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kv {

namespace {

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
        const char32_t f = cp < 0x10000 || cp > 0x10FFFF ? cp : FoldCodePoint(cp);
        o[i] = static_cast<unsigned char>(0xF0 | (f >> 18));
        o[i + 1] = static_cast<unsigned char>(0x80 | ((f >> 12) & 0x3F));
        o[i + 2] = static_cast<unsigned char>(0x80 | ((f >> 6) & 0x3F));
        o[i + 3] = static_cast<unsigned char>(0x80 | (f & 0x3F));
        return 4;
    }
    o[i] = c;
    return 1;
}

// The general path from i on: eight ASCII bytes at once where it can, else one character.
void foldRest(const unsigned char* s, std::size_t i, std::size_t size, unsigned char* o,
              const char16_t* basic)
{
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

void foldScalar(const unsigned char* s, std::size_t size, unsigned char* o)
{
    foldRest(s, 0, size, o, detail::BasicFoldTable());
}

#if defined(__SSE2__)
// W bytes in one register. The blocks below use the compiler's vector operators rather than
// intrinsics, which only functions built for their instruction set may call: so one body serves
// every width, and inlined into a function built for AVX2 it becomes AVX2 code.
template <std::size_t W> struct Lanes
{
    typedef signed char V __attribute__((vector_size(W)));
};

#define KV_ALWAYS_INLINE inline __attribute__((always_inline))

// The high bit of every byte, as the bits of an integer.
template <std::size_t W> KV_ALWAYS_INLINE std::uint32_t highBits(const typename Lanes<W>::V& v)
{
    if constexpr (W == 32) {
#if defined(__clang__)
        // Clang takes an AVX2 builtin only in a function built for AVX2: two halves.
        typename Lanes<16>::V low, high;
        std::memcpy(&low, &v, 16);
        std::memcpy(&high, reinterpret_cast<const char*>(&v) + 16, 16);
        return highBits<16>(low) | highBits<16>(high) << 16;
#else
        // GCC checks a builtin's instruction set where it ends up, after inlining.
        return std::uint32_t(__builtin_ia32_pmovmskb256(reinterpret_cast<const __v32qi&>(v)));
#endif
    } else {
        static_assert(W == 16);
        __m128i bytes;
        std::memcpy(&bytes, &v, 16);
        return std::uint32_t(_mm_movemask_epi8(bytes));
    }
}

// Blocks of Latin and Russian text at once: a block whose every byte is ASCII or part of a letter
// of U+0400..U+045F (lead byte D0 or D1), which fold to letters of the same range, is folded in
// registers. Each byte is decided from itself and its neighbours (the block is also read one byte
// earlier and one byte later), so that no byte moves across the register. A block returns how far
// it got (one byte short when its last byte begins a letter: that letter goes with the next
// block, from its bytes as they were, since the output may be the input), or 0 when the bytes
// need the general path. The byte before the block ends a character.
template <std::size_t W>
KV_ALWAYS_INLINE std::size_t foldBlock(const unsigned char* s, std::size_t i, unsigned char* o)
{
    using V = typename Lanes<W>::V;
    V v, next, prev;
    std::memcpy(&v, s + i, W);
    const V upper = (v > 'A' - 1) & (v < 'Z' + 1);
    V out = v + (upper & 0x20);
    if (highBits<W>(v) == 0) {
        std::memcpy(o + i, &out, W);
        return W;
    }
    // Continuation bytes 80..BF as 00..3F, so that signed comparisons tell them apart.
    std::memcpy(&next, s + i + 1, W);
    next ^= -0x80;
    std::memcpy(&prev, s + i - 1, W);
    const V here = v ^ -0x80;
    const V d0 = v == -0x30; // D0
    const V d1 = v == -0x2F; // D1
    const V p0 = prev == -0x30;
    const V p1 = prev == -0x2F;
    const V lead = d0 | d1;
    const V high = 0 > v;
    const V nextIsContinuation = (next > -1) & (next < 0x40);
    const V odd = ((high ^ (lead | (p0 | p1))) | (~nextIsContinuation & lead)) | (d1 & (next > 0x1F));
    if (highBits<W>(odd) != 0)
        return 0;
    // D0 80..8F (Ѐ..Џ) -> D1 90..9F; D0 90..9F (А..П) -> D0 B0..BF; D0 A0..AF (Р..Я) -> D1 80..8F.
    out += d0 & ((next < 0x10) | ((next > 0x1F) & (next < 0x30))) & 1;
    const V in00 = here < 0x10;
    const V in10 = (here > 0x0F) & (here < 0x20);
    const V in20 = (here > 0x1F) & (here < 0x30);
    out += p0 & (((in00 & 0x10) | (in10 & 0x20)) | (in20 & -0x20));
    // Ё (D0 81) and ё (D1 91) -> е (D0 B5).
    const V ioLead = (d0 & (next == 0x01)) | (d1 & (next == 0x11));
    const V ioNext = (p0 & (here == 0x01)) | (p1 & (here == 0x11));
    out = (~ioLead & out) | (ioLead & -0x30);
    out = (~ioNext & out) | (ioNext & -0x4B); // B5
    const bool split = highBits<W>(lead) >> (W - 1);
    if (split) {
        V last{};
        last[W - 1] = -1;
        out = (out & ~last) | (v & last);
    }
    std::memcpy(o + i, &out, W);
    return split ? W - 1 : W;
}

// Blocks of W bytes from i on, as far as a whole block goes before the end; returns where they
// stopped.
template <std::size_t W>
KV_ALWAYS_INLINE std::size_t foldBlocks(const unsigned char* s, std::size_t i, std::size_t size,
                                        unsigned char* o, const char16_t* basic)
{
    while (i + W + 1 <= size) {
        if (const std::size_t done = foldBlock<W>(s, i, o)) {
            i += done;
            continue;
        }
        for (const std::size_t end = i + W; i < end;)
            i += foldOne(s, i, size, o, basic);
    }
    return i;
}

std::size_t foldBlocks16(const unsigned char* s, std::size_t i, std::size_t size, unsigned char* o,
                         const char16_t* basic)
{
    return foldBlocks<16>(s, i, size, o, basic);
}

void foldSse2(const unsigned char* s, std::size_t size, unsigned char* o)
{
    const char16_t* basic = detail::BasicFoldTable();
    // The blocks read the byte before them: the first character goes the general way.
    const std::size_t i = size > 0 ? foldOne(s, 0, size, o, basic) : 0;
    foldRest(s, foldBlocks16(s, i, size, o, basic), size, o, basic);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KV_FOLD_AVX2 1
__attribute__((target("avx2"))) std::size_t
foldBlocks32(const unsigned char* s, std::size_t i, std::size_t size, unsigned char* o, const char16_t* basic)
{
    return foldBlocks<32>(s, i, size, o, basic);
}

void foldAvx2(const unsigned char* s, std::size_t size, unsigned char* o)
{
    const char16_t* basic = detail::BasicFoldTable();
    std::size_t i = size > 0 ? foldOne(s, 0, size, o, basic) : 0;
    i = foldBlocks32(s, i, size, o, basic);
    foldRest(s, foldBlocks16(s, i, size, o, basic), size, o, basic);
}
#endif
#undef KV_ALWAYS_INLINE
#endif

using FoldFunction = void (*)(const unsigned char*, std::size_t, unsigned char*);

FoldFunction foldFunction(detail::FoldPath path)
{
    switch (path) {
#if defined(KV_FOLD_AVX2)
    case detail::FoldPath::Avx2:
        return foldAvx2;
#endif
#if defined(__SSE2__)
    case detail::FoldPath::Sse2:
        return foldSse2;
#endif
    default:
        return foldScalar;
    }
}

detail::FoldPath bestPath()
{
    using detail::FoldPath;
    for (const FoldPath path : {FoldPath::Avx2, FoldPath::Sse2})
        if (detail::FoldPathAvailable(path))
            return path;
    return FoldPath::Scalar;
}

} // namespace

namespace detail {

bool FoldPathAvailable(FoldPath path)
{
#if defined(KV_FOLD_AVX2)
    __builtin_cpu_init(); // in case the first fold runs before the constructors
#endif
    switch (path) {
    case FoldPath::Scalar:
        return true;
    case FoldPath::Sse2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case FoldPath::Avx2:
#if defined(KV_FOLD_AVX2)
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

void FoldUtf8On(FoldPath path, const char* in, std::size_t size, char* out)
{
    foldFunction(FoldPathAvailable(path) ? path : FoldPath::Scalar)(
        reinterpret_cast<const unsigned char*>(in), size, reinterpret_cast<unsigned char*>(out));
}

} // namespace detail

void FoldUtf8(const char* in, std::size_t size, char* out)
{
    static const FoldFunction fold = foldFunction(bestPath());
    fold(reinterpret_cast<const unsigned char*>(in), size, reinterpret_cast<unsigned char*>(out));
}

std::string FoldUtf8(std::string_view text)
{
    std::string folded(text.size(), '\0');
    FoldUtf8(text.data(), text.size(), folded.data());
    return folded;
}

} // namespace kv
