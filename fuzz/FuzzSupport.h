#pragma once

// What the fuzz targets share: failing loudly, and reading back a percent-encoded text.

#include <QByteArray>
#include <QStringView>

#include <cstdlib>
#include <optional>

namespace kv::fuzz {

// A property that does not hold ends the run, so the fuzzer keeps the input.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The bytes a percent-encoded text stands for; nullopt when it holds anything but the characters
// left as they are and well-formed escapes.
inline std::optional<QByteArray> percentDecoded(QStringView text)
{
    const auto isSafe = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
               QStringView(u"!'()*-._~").contains(c);
    };
    const auto hexValue = [](QChar c) {
        if (c >= u'0' && c <= u'9')
            return c.unicode() - u'0';
        if (c >= u'A' && c <= u'F')
            return c.unicode() - u'A' + 10;
        return -1;
    };
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%') {
            if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
                return std::nullopt;
            bytes.append(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            if (!isSafe(text[i]))
                return std::nullopt;
            bytes.append(char(text[i].unicode()));
        }
    }
    return bytes;
}

} // namespace kv::fuzz
