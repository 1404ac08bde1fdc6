#include "find/Fold.h"

#include <QChar>
#include <array>
#include <cstdint>
#include <cstring>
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

void FoldUtf8(const char* in, std::size_t size, char* out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    auto* o = reinterpret_cast<unsigned char*>(out);
    const char16_t* basic = table().basic.data();
    std::size_t i = 0;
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
        const unsigned char c = s[i];
        if (c < 0x80) {
            o[i] = (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < size && isContinuation(s[i + 1])) {
            const char32_t f = basic[((c & 0x1F) << 6) | (s[i + 1] & 0x3F)];
            o[i] = static_cast<unsigned char>(0xC0 | (f >> 6));
            o[i + 1] = static_cast<unsigned char>(0x80 | (f & 0x3F));
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && i + 2 < size && isContinuation(s[i + 1]) &&
                   isContinuation(s[i + 2])) {
            const char32_t cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            const char32_t f = cp < 0x800 ? cp : basic[cp]; // an overlong form stays as it is
            o[i] = static_cast<unsigned char>(0xE0 | (f >> 12));
            o[i + 1] = static_cast<unsigned char>(0x80 | ((f >> 6) & 0x3F));
            o[i + 2] = static_cast<unsigned char>(0x80 | (f & 0x3F));
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4 && i + 3 < size && isContinuation(s[i + 1]) &&
                   isContinuation(s[i + 2]) && isContinuation(s[i + 3])) {
            const char32_t cp =
                ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            const char32_t f = cp < 0x10000 || cp > 0x10FFFF ? cp : foldSlow(cp);
            o[i] = static_cast<unsigned char>(0xF0 | (f >> 18));
            o[i + 1] = static_cast<unsigned char>(0x80 | ((f >> 12) & 0x3F));
            o[i + 2] = static_cast<unsigned char>(0x80 | ((f >> 6) & 0x3F));
            o[i + 3] = static_cast<unsigned char>(0x80 | (f & 0x3F));
            i += 4;
        } else {
            o[i] = c;
            ++i;
        }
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
