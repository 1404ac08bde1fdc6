#include "TitleOrder.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <memory>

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

struct FoldTable
{
    FoldTable()
    {
        for (char32_t c = 0; c < 0x10000; ++c)
            basic[c] = char16_t(foldSlow(c));
    }
    std::array<char16_t, 0x10000> basic;
};

const char16_t* basicTable()
{
    static const std::unique_ptr<FoldTable> instance = std::make_unique<FoldTable>();
    return instance->basic.data();
}

// A UTF-16 unit moved so that units compare in code point order: the surrogates, which stand
// for code points above U+FFFF, go above U+E000..U+FFFF.
char16_t inCodePointOrder(char16_t u)
{
    return u < 0xD800 ? u : u >= 0xE000 ? char16_t(u - 0x800) : char16_t(u + 0x2000);
}

// Unit i of the folded text: a surrogate pair folds as one code point (into another pair).
char16_t foldedUnit(QStringView text, qsizetype i, const char16_t* table)
{
    const char16_t u = text[i].unicode();
    if (!QChar::isSurrogate(u))
        return table[u];
    if (QChar::isHighSurrogate(u)) {
        if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            return QChar::highSurrogate(foldSlow(QChar::surrogateToUcs4(u, text[i + 1].unicode())));
    } else if (i > 0 && QChar::isHighSurrogate(text[i - 1].unicode())) {
        return QChar::lowSurrogate(foldSlow(QChar::surrogateToUcs4(text[i - 1].unicode(), u)));
    }
    return u;
}

int compareUnits(char16_t a, char16_t b)
{
    const char16_t x = inCodePointOrder(a);
    const char16_t y = inCodePointOrder(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace

namespace detail {

const char16_t* BasicFoldTable()
{
    return basicTable();
}

} // namespace detail

char32_t FoldCodePoint(char32_t c)
{
    return c < 0x10000 ? basicTable()[c] : foldSlow(c);
}

QString FoldText(const QString& text)
{
    QString folded = text;
    char16_t* units = reinterpret_cast<char16_t*>(folded.data());
    const char16_t* table = basicTable();
    const qsizetype size = folded.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = units[i];
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t f = foldSlow(QChar::surrogateToUcs4(u, units[i + 1]));
            units[i] = QChar::highSurrogate(f);
            units[i + 1] = QChar::lowSurrogate(f);
            ++i;
        } else {
            units[i] = table[u];
        }
    }
    return folded;
}

int CompareTitles(QStringView a, QStringView b)
{
    const char16_t* table = basicTable();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y && !QChar::isSurrogate(x))
            continue;
        if (const int c = compareUnits(foldedUnit(a, i, table), foldedUnit(b, i, table)); c != 0)
            return c;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < n; ++i) {
        if (const int c = compareUnits(a[i].unicode(), b[i].unicode()); c != 0)
            return c;
    }
    return 0;
}

std::uint64_t TitlePrefixKey(QStringView title, qsizetype from)
{
    const char16_t* table = basicTable();
    std::uint64_t key = 0;
    for (qsizetype i = from; i < from + 4; ++i)
        key = key << 16 | (i < title.size() ? inCodePointOrder(foldedUnit(title, i, table)) : 0);
    return key;
}

} // namespace kv
