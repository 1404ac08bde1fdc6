#include "net/Base64.h"

#include "core/Cp1251.h"

#include <array>
#include <cstdint>

namespace kv {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
constexpr QLatin1StringView Marker("!Base64!");

// Every byte outside the alphabet decodes as 0.
const std::array<std::uint8_t, 256>& decodeTable()
{
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(Alphabet[i])] = static_cast<std::uint8_t>(i);
        return t;
    }();
    return table;
}

} // namespace

QString Base64EncodeBytes(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    QString out;
    out.reserve((n + 2) / 3 * 4);
    auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    auto put = [&](int value) { out.append(QLatin1Char(Alphabet[value])); };

    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned b1 = at(i), b2 = at(i + 1), b3 = at(i + 2);
        put(b1 >> 2);
        put(((b1 & 3) << 4) | (b2 >> 4));
        put(((b2 & 15) << 2) | (b3 >> 6));
        put(b3 & 63);
    }
    if (n - i == 1) {
        const unsigned b1 = at(i);
        put(b1 >> 2);
        put((b1 & 3) << 4);
        out.append(QLatin1String("=="));
    } else if (n - i == 2) {
        const unsigned b1 = at(i), b2 = at(i + 1);
        put(b1 >> 2);
        put(((b1 & 3) << 4) | (b2 >> 4));
        put((b2 & 15) << 2);
        out.append(QLatin1Char('='));
    }
    return out;
}

QString Base64Encode(const QString& text)
{
    return Base64EncodeBytes(toCp1251(text));
}

QByteArray Base64DecodeBytes(const QString& text)
{
    QString cleaned = text;
    cleaned.remove(QLatin1String("\r\n"));
    cleaned.remove(QLatin1Char('='));
    const QByteArray in = toCp1251(cleaned);
    const auto& table = decodeTable();
    auto d = [&](qsizetype i) { return unsigned(table[static_cast<unsigned char>(in[i])]); };

    const qsizetype n = in.size();
    const qsizetype r = n % 4;
    QByteArray out;
    out.reserve(n / 4 * 3 + (r == 3 ? 2 : r == 2 ? 1 : 0));
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        const unsigned d1 = d(i), d2 = d(i + 1), d3 = d(i + 2), d4 = d(i + 3);
        out.append(char((d1 << 2) | (d2 >> 4)));
        out.append(char(((d2 & 15) << 4) | (d3 >> 2)));
        out.append(char(((d3 & 3) << 6) | d4));
    }
    if (r >= 2) {
        const unsigned d1 = d(i), d2 = d(i + 1);
        out.append(char((d1 << 2) | (d2 >> 4)));
        if (r == 3)
            out.append(char(((d2 & 15) << 4) | (d(i + 2) >> 2)));
    }
    return out;
}

QString Base64Decode(const QString& text)
{
    return fromCp1251(Base64DecodeBytes(text));
}

QString DecodeMarkedText(const QString& text)
{
    if (!text.startsWith(Marker, Qt::CaseSensitive))
        return text;
    return Base64Decode(text.mid(Marker.size()));
}

QString MarkedForm(const QString& text)
{
    return Marker + Base64Encode(text);
}

QString URLEncode(const QString& text)
{
    // The unreserved characters and ! ' ( ) * go as they are.
    return QString::fromLatin1(toCp1251(text).toPercentEncoding("!'()*"));
}

} // namespace kv
