#pragma once

#include <QString>
#include <QStringView>
#include <QtEndian>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kv {

// The case fold titles and texts are compared in: every letter in lower case (Latin, Cyrillic and
// the other cased scripts) and ё read as е. Folding never changes the length of a text, in UTF-8
// bytes or in UTF-16 units: a letter whose lower case is written longer or shorter (İ, the Kelvin
// sign) is left as it is, and so is a lone surrogate.
char32_t FoldCodePoint(char32_t c);
// The folded form of a text, unit for unit: position i of the result stands for position i of
// `text`.
QString FoldText(const QString& text);

// The title order: by the folded titles, then titles that fold alike by the titles themselves,
// both compared code point by code point (the order of their UTF-8 bytes). Negative, 0 or
// positive as `a` comes before, with or after `b`.
int CompareTitles(QStringView a, QStringView b);
inline bool TitleLess(QStringView a, QStringView b)
{
    return CompareTitles(a, b) < 0;
}

// The integer prefix keys of the title order: titles whose keys from the same place on differ
// compare as their keys do; equal keys decide nothing. Zeros stand past a title's end.
// Four UTF-16 units of the folded `title` from unit `from` on.
std::uint64_t TitlePrefixKey(QStringView title, qsizetype from);
// Eight bytes of a title already folded into UTF-8, from byte `from` on.
inline std::uint64_t TitlePrefixKey(std::string_view foldedUtf8, std::size_t from)
{
    unsigned char bytes[8] = {};
    if (from < foldedUtf8.size())
        std::memcpy(bytes, foldedUtf8.data() + from, std::min<std::size_t>(8, foldedUtf8.size() - from));
    return qFromBigEndian<quint64>(bytes);
}

namespace detail {
// Every code point of the basic plane folded, for loops that fold many characters at once.
const char16_t* BasicFoldTable();
} // namespace detail

} // namespace kv
