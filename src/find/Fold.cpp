#include "find/Fold.h"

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

// With AVX-512 (BW for masks of bytes, VBMI for tables of bytes) a block holds 64 bytes and every
// test on a byte is a bit of a mask, so a byte's neighbours are read by shifting the masks: a block
// reads only its own bytes, needs nothing of the byte before it, and the end of a text, read
// through a mask, needs no general path. Of the characters that begin in a block, those up to the
// first that is neither ASCII, nor a letter of U+0400..U+045F, nor punctuation that stays as it
// is, are folded.
#define KV_FOLD_AVX512 1
#define KV_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The fold table's answers for the bytes the registers fold, laid out for byte permutes: ASCII by
// its byte, and the second byte of a letter after D0 (U+0400..U+043F) or D1 (U+0440..U+047F) by
// its low six bits. The letters all fold within U+0400..U+045F, so the folded second byte also
// tells the lead byte: B0..BF follow D0, 80..9F follow D1. U+0460 and on never reach the table.
struct Avx512Tables
{
    alignas(64) unsigned char lowerAscii[128];
    alignas(64) unsigned char afterD0[64];
    alignas(64) unsigned char afterD1[64];
};

const Avx512Tables& avx512Tables()
{
    static const Avx512Tables tables = [] {
        const char16_t* basic = detail::BasicFoldTable();
        Avx512Tables t{};
        for (int c = 0; c < 128; ++c)
            t.lowerAscii[c] = static_cast<unsigned char>(basic[c]);
        for (int k = 0; k < 64; ++k) {
            t.afterD0[k] = static_cast<unsigned char>(0x80 | (basic[0x400 + k] & 0x3F));
            t.afterD1[k] = static_cast<unsigned char>(0x80 | (basic[0x440 + k] & 0x3F));
        }
        return t;
    }();
    return tables;
}

struct Avx512Constants
{
    KV_TARGET_AVX512 explicit Avx512Constants(const Avx512Tables& t)
        : lowerLow(_mm512_load_si512(t.lowerAscii)), lowerHigh(_mm512_load_si512(t.lowerAscii + 64)),
          afterD0(_mm512_load_si512(t.afterD0)), afterD1(_mm512_load_si512(t.afterD1)),
          d0(_mm512_set1_epi8(char(0xD0))), d1(_mm512_set1_epi8(char(0xD1))),
          c0(_mm512_set1_epi8(char(0xC0))), c2(_mm512_set1_epi8(char(0xC2))),
          e2(_mm512_set1_epi8(char(0xE2))), x80(_mm512_set1_epi8(char(0x80))), x20(_mm512_set1_epi8(0x20))
    {
    }
    __m512i lowerLow, lowerHigh, afterD0, afterD1, d0, d1, c0, c2, e2, x80, x20;
};

struct Folded64
{
    __m512i out;
    // The bytes from which on the general path must go: set at the first byte of every character
    // the registers do not fold (and at some bytes after it).
    __mmask64 stop;
};

// The 64 bytes of v folded, as far as they are characters that begin and end in v. v[0] begins a
// character; a lead byte at v[63] is always a stop.
KV_TARGET_AVX512 KV_ALWAYS_INLINE Folded64 foldRegister(const Avx512Constants& k, __m512i v)
{
    const __mmask64 high = _mm512_movepi8_mask(v);
    // ASCII through the table, every other byte as it is.
    __m512i out = _mm512_mask2_permutex2var_epi8(k.lowerLow, v, ~high, k.lowerHigh);
    if (high == 0)
        return {out, 0};
    const __mmask64 d0 = _mm512_cmpeq_epi8_mask(v, k.d0);
    const __mmask64 d1 = _mm512_cmpeq_epi8_mask(v, k.d1);
    const __mmask64 cont = _mm512_cmplt_epi8_mask(v, k.c0); // 80..BF
    const __mmask64 letterLead = _kand_mask64(_kor_mask64(d0, d1), _kshiftri_mask64(cont, 1));
    const __mmask64 afterD0 = _kand_mask64(cont, _kshiftli_mask64(d0, 1));
    const __mmask64 afterD1 = _kand_mask64(cont, _kshiftli_mask64(d1, 1));
    const __mmask64 afterLead = _kor_mask64(afterD0, afterD1);
    out = _mm512_mask_permutexvar_epi8(out, afterD0, v, k.afterD0);
    out = _mm512_mask_permutexvar_epi8(out, afterD1, v, k.afterD1);
    // The lead byte follows the folded letter, U+0430..U+045F: D0 before B0..BF, D1 before 80..9F.
    const __mmask64 toD0 = _kshiftri_mask64(_mm512_mask_test_epi8_mask(afterLead, out, k.x20), 1);
    out = _mm512_mask_mov_epi8(out, _kandn_mask64(toD0, letterLead), k.d1);
    out = _mm512_mask_mov_epi8(out, _kand_mask64(letterLead, toD0), k.d0);
    // U+0460..U+047F (D1 A0..BF) have cases of their own: the general path.
    const __mmask64 beyond = _mm512_mask_test_epi8_mask(afterD1, v, k.x20);
    __mmask64 stop = _kor_mask64(_kandn_mask64(_kor_mask64(letterLead, afterLead), high),
                                 _kor_mask64(beyond, _kshiftri_mask64(beyond, 1)));
    if (stop & (stop - 1)) {
        // More than a lead byte at the end. U+0080..U+00BF (C2 80..BF) and U+2000..U+203F
        // (E2 80 80..BF), spaces, dashes and quotes, stay as they are: they need no stop.
        const __mmask64 c2 = _mm512_mask_cmpeq_epi8_mask(cont >> 1, v, k.c2);
        const __mmask64 e2 =
            _mm512_mask_cmpeq_epi8_mask(cont >> 2, v, k.e2) & (_mm512_cmpeq_epi8_mask(v, k.x80) >> 1);
        stop &= ~(c2 | (c2 << 1) | e2 | (e2 << 1) | (e2 << 2));
    }
    return {out, stop};
}

// Leaves the folded bytes below the first stop, returns how many.
KV_TARGET_AVX512 KV_ALWAYS_INLINE std::size_t storeToStop(const Folded64& f, unsigned char* o)
{
    _mm512_mask_storeu_epi8(o, (f.stop & -f.stop) - 1, f.out);
    return std::size_t(__builtin_ctzll(f.stop));
}

// Folds from s[i], a character's first byte, until a character the registers leave to the general
// path; returns where that begins, or size. Calls nothing, so that the constants stay in registers.
KV_TARGET_AVX512 std::size_t foldAvx512Run(const unsigned char* s, std::size_t i, std::size_t size,
                                           unsigned char* o)
{
    const Avx512Constants k(avx512Tables());
    while (size - i >= 64) {
        // A letter whose lead byte ends the block goes with the next one. Where the block steps
        // is read from the byte itself, so that the next block need not wait for the masks.
        const bool leadAtEnd = (s[i + 63] & 0xFE) == 0xD0;
        const Folded64 f = foldRegister(k, _mm512_loadu_si512(s + i));
        if (f.stop != __mmask64(leadAtEnd) << 63)
            return i + storeToStop(f, o + i);
        _mm512_storeu_si512(o + i, f.out); // the lead byte at the end as it was
        i += 64 - leadAtEnd;
    }
    if (i == size)
        return size;
    const __mmask64 live = (__mmask64(1) << (size - i)) - 1;
    const Folded64 f = foldRegister(k, _mm512_maskz_loadu_epi8(live, s + i));
    if (f.stop != 0)
        return i + storeToStop(f, o + i);
    _mm512_mask_storeu_epi8(o + i, live, f.out);
    return size;
}

void foldAvx512(const unsigned char* s, std::size_t size, unsigned char* o)
{
    for (std::size_t i = foldAvx512Run(s, 0, size, o); i < size; i = foldAvx512Run(s, i, size, o))
        i += foldOne(s, i, size, o, detail::BasicFoldTable());
}
#undef KV_TARGET_AVX512
#endif
#undef KV_ALWAYS_INLINE
#endif

using FoldFunction = void (*)(const unsigned char*, std::size_t, unsigned char*);

FoldFunction foldFunction(detail::FoldPath path)
{
    switch (path) {
#if defined(KV_FOLD_AVX512)
    case detail::FoldPath::Avx512:
        return foldAvx512;
#endif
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
    for (const FoldPath path : {FoldPath::Avx512, FoldPath::Avx2, FoldPath::Sse2})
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
    case FoldPath::Avx512:
#if defined(KV_FOLD_AVX512)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi");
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
