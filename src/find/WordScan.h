#pragma once

#include <cstddef>
#include <string_view>

namespace kv {

constexpr std::size_t WordNotFound = std::size_t(-1);

// The first place at or after `from` where `word` begins in the `size` bytes at `base`, or
// WordNotFound. The word's bytes at `rare` and `other` (its two rarest in the text searched) are
// looked for first, so that the scan stops seldom to compare.
std::size_t FindWord(const char* base, std::size_t size, std::size_t from, std::string_view word,
                     std::size_t rare, std::size_t other);

// Inside the scan, open for its tests: FindWord takes the widest instructions the processor has;
// the tests run the plain way as well, which must find the same.
namespace detail {
enum class ScanPath
{
    Plain,
    Avx2
};
bool ScanPathAvailable(ScanPath path);
// FindWord the given way (the plain way where the processor lacks it).
std::size_t FindWordOn(ScanPath path, const char* base, std::size_t size, std::size_t from,
                       std::string_view word, std::size_t rare, std::size_t other);
// From now on FindWord goes the given way (the plain way where the processor lacks it), in every
// thread; the widest way is where it starts.
void SetScanPath(ScanPath path);
} // namespace detail

} // namespace kv
