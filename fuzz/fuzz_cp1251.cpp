// The Windows-1251 codec: every byte string comes back from text unchanged, and any text
// becomes one byte per character (a pair of surrogates is one character): the character's
// own byte when the code page has it, otherwise '?'.

#include "FuzzSupport.h"
#include "core/Cp1251.h"

#include <QString>

#include <array>
#include <cstdint>

namespace {

// Which UTF-16 units the code page holds: exactly those its 256 bytes decode to.
const std::array<bool, 0x10000>& inCodePage()
{
    static const std::array<bool, 0x10000> table = [] {
        std::array<bool, 0x10000> t{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            t[kv::fromCp1251(QByteArrayView(&byte, 1)).at(0).unicode()] = true;
        }
        return t;
    }();
    return table;
}

} // namespace

using kv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const QString text = kv::fromCp1251(bytes);
    check(text.size() == bytes.size() && kv::toCp1251(text) == bytes);

    // The same input read as UTF-16, unpaired surrogates included.
    const QString wide(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    const QString back = kv::fromCp1251(kv::toCp1251(wide));
    qsizetype j = 0;
    for (qsizetype i = 0; i < wide.size(); ++i, ++j) {
        const bool pair = wide[i].isHighSurrogate() && i + 1 < wide.size() && wide[i + 1].isLowSurrogate();
        const QChar wanted = !pair && inCodePage()[wide[i].unicode()] ? wide[i] : QChar(u'?');
        check(j < back.size() && back[j] == wanted);
        if (pair)
            ++i;
    }
    check(j == back.size());
    return 0;
}
