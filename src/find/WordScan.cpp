#include "find/WordScan.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KV_SCAN_AVX2 1
#endif

namespace kv {

namespace {

using detail::ScanPath;

// The word's rarest byte looked for with memchr, the word compared where it turns up.
std::size_t findWordPlain(const char* base, std::size_t size, std::size_t from, std::string_view word,
                          std::size_t rare)
{
    const std::size_t length = word.size();
    while (from + length <= size) {
        const void* found = std::memchr(base + from + rare, word[rare], size - length + 1 - from);
        if (!found)
            return WordNotFound;
        const std::size_t start = std::size_t(static_cast<const char*>(found) - base) - rare;
        if (std::memcmp(base + start, word.data(), length) == 0)
            return start;
        from = start + 1;
    }
    return WordNotFound;
}

#if defined(KV_SCAN_AVX2)
// The same, 32 places at a time: a place is compared only where the word's two rarest bytes
// both stand where they belong, so common letters seldom stop the scan.
__attribute__((target("avx2,bmi"))) std::size_t findWordAvx2(const char* base, std::size_t size,
                                                             std::size_t from, std::string_view word,
                                                             std::size_t rare, std::size_t other)
{
    const std::size_t length = word.size();
    const std::size_t farther = std::max(rare, other);
    const __m256i rareBytes = _mm256_set1_epi8(word[rare]);
    const __m256i otherBytes = _mm256_set1_epi8(word[other]);
    for (; from + farther + 32 <= size; from += 32) {
        const __m256i atRare = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + from + rare));
        const __m256i atOther = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + from + other));
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(atRare, rareBytes), _mm256_cmpeq_epi8(atOther, otherBytes))));
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t start = from + std::size_t(__builtin_ctz(mask));
            if (start + length > size)
                return WordNotFound;
            if (std::memcmp(base + start, word.data(), length) == 0)
                return start;
        }
    }
    return findWordPlain(base, size, from, word, rare);
}
#endif

std::size_t findWordOn(ScanPath path, const char* base, std::size_t size, std::size_t from,
                       std::string_view word, std::size_t rare, std::size_t other)
{
#if defined(KV_SCAN_AVX2)
    // A word of one byte gains nothing from a second look: memchr is as fast.
    if (path == ScanPath::Avx2 && word.size() > 1)
        return findWordAvx2(base, size, from, word, rare, other);
#endif
    (void)path;
    (void)other;
    return findWordPlain(base, size, from, word, rare);
}

ScanPath widestPath()
{
    return detail::ScanPathAvailable(ScanPath::Avx2) ? ScanPath::Avx2 : ScanPath::Plain;
}

std::atomic<ScanPath>& currentPath()
{
    static std::atomic<ScanPath> path{widestPath()};
    return path;
}

} // namespace

namespace detail {

bool ScanPathAvailable(ScanPath path)
{
    switch (path) {
    case ScanPath::Plain:
        return true;
    case ScanPath::Avx2:
#if defined(KV_SCAN_AVX2)
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
#else
        return false;
#endif
    }
    return false;
}

std::size_t FindWordOn(ScanPath path, const char* base, std::size_t size, std::size_t from,
                       std::string_view word, std::size_t rare, std::size_t other)
{
    return findWordOn(ScanPathAvailable(path) ? path : ScanPath::Plain, base, size, from, word, rare, other);
}

void SetScanPath(ScanPath path)
{
    currentPath().store(ScanPathAvailable(path) ? path : ScanPath::Plain, std::memory_order_relaxed);
}

} // namespace detail

std::size_t FindWord(const char* base, std::size_t size, std::size_t from, std::string_view word,
                     std::size_t rare, std::size_t other)
{
    return findWordOn(currentPath().load(std::memory_order_relaxed), base, size, from, word, rare, other);
}

} // namespace kv
