#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// The form in which find anywhere compares text: every letter in lower case (Latin, Cyrillic and
// the other cased scripts) and ё read as е. Folding never changes the length of a text, in UTF-8
// bytes or in UTF-16 units: a letter whose lower case is written longer or shorter (İ, the
// Kelvin sign) is left as it is. Bytes that are not UTF-8 pass unchanged.

// Folds `size` bytes of UTF-8 from `in` into `out`, which may be `in` itself.
void FoldUtf8(const char* in, std::size_t size, char* out);
std::string FoldUtf8(std::string_view text);
// The folded form of a text, unit for unit: position i of the result stands for position i of
// `text`.
QString FoldText(const QString& text);
// One code point folded.
char32_t FoldCodePoint(char32_t c);

// Inside the fold, open for its tests: FoldUtf8 takes the widest instructions the processor has;
// the tests run each narrower way as well, which must give the same bytes.
namespace detail {
enum class FoldPath
{
    Scalar,
    Sse2,
    Avx2
};
bool FoldPathAvailable(FoldPath path);
// FoldUtf8 the given way (the scalar way where the processor lacks it).
void FoldUtf8On(FoldPath path, const char* in, std::size_t size, char* out);
} // namespace detail

} // namespace kv
