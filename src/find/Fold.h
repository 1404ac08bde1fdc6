#pragma once

#include "core/TitleOrder.h"

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// Find anywhere compares text in the case fold of core/TitleOrder.h (FoldText, FoldCodePoint);
// these fold UTF-8 the same way, code point for code point. Bytes that are not UTF-8 pass
// unchanged.

// Folds `size` bytes of UTF-8 from `in` into `out`, which may be `in` itself.
void FoldUtf8(const char* in, std::size_t size, char* out);
std::string FoldUtf8(std::string_view text);

// Inside the fold, open for its tests: FoldUtf8 takes the widest instructions the processor has;
// the tests run each narrower way as well, which must give the same bytes.
namespace detail {
enum class FoldPath
{
    Scalar,
    Sse2,
    Avx2,
    Avx512
};
bool FoldPathAvailable(FoldPath path);
// FoldUtf8 the given way (the scalar way where the processor lacks it).
void FoldUtf8On(FoldPath path, const char* in, std::size_t size, char* out);
} // namespace detail

} // namespace kv
