// Base64 with the program's alphabet, the "!Base64!" marker and the percent-encoder.
// Decoding any text must not fail and must give the length the rules say; whatever is encoded
// comes back; marked text unwraps to what was marked; percent-encoding leaves only the safe
// characters and escapes that decode back to the text's bytes.

#include "FuzzSupport.h"
#include "core/Cp1251.h"
#include "net/Base64.h"

#include <QString>

#include <cstdint>

using kv::fuzz::check;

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
    check(kv::fuzz::percentDecoded(url) == kv::toCp1251(asWide));
    return 0;
}
