// Base64 with the program's alphabet, the "!Base64!" marker and the percent-encoder.
// Decoding any text must not fail and must give the length the rules say; whatever is encoded
// comes back; marked text unwraps to what was marked; percent-encoding leaves only the safe
// characters and escapes that decode back to the text's bytes.

#include "core/Cp1251.h"
#include "net/Base64.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool isSafe(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           QStringView(u"!'()*-._~").contains(c);
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));

    // Arbitrary text in front of the decoder, as the bytes read as Windows-1251 and as UTF-16.
    const QString asText = kv::fromCp1251(bytes);
    const QString asWide(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    for (const QString& text : {asText, asWide}) {
        QString cleaned = text;
        cleaned.remove(QStringLiteral("\r\n"));
        cleaned.remove(u'=');
        const qsizetype n = kv::toCp1251(cleaned).size();
        const qsizetype expected = n / 4 * 3 + (n % 4 == 2 ? 1 : n % 4 == 3 ? 2 : 0);
        check(kv::Base64DecodeBytes(text).size() == expected);
        check(kv::Base64Decode(text).size() == expected);

        const QString marked = QStringLiteral("!Base64!") + text;
        check(kv::DecodeMarkedText(marked) == kv::Base64Decode(text));
        if (!text.startsWith(QStringLiteral("!Base64!")))
            check(kv::DecodeMarkedText(text) == text);
    }

    // Round trips.
    const QString encoded = kv::Base64EncodeBytes(bytes);
    check(encoded.size() == (bytes.size() + 2) / 3 * 4);
    check(kv::Base64DecodeBytes(encoded) == bytes);
    check(kv::DecodeMarkedText(kv::MarkedForm(asText)) == asText);

    const QString url = kv::URLEncode(asWide);
    const QByteArray wanted = kv::toCp1251(asWide);
    QByteArray decoded;
    for (qsizetype i = 0; i < url.size(); ++i) {
        if (url[i] == u'%') {
            check(i + 2 < url.size());
            const int high = hexValue(url[i + 1]);
            const int low = hexValue(url[i + 2]);
            check(high >= 0 && low >= 0);
            decoded.append(char(high * 16 + low));
            i += 2;
        } else {
            check(isSafe(url[i]));
            decoded.append(char(url[i].unicode()));
        }
    }
    check(decoded == wanted);
    return 0;
}
