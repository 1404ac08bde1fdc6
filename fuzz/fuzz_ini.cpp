// The INI reader and writer on files of any content. Reading never fails and never returns
// more than its limit; a write either refuses (and leaves the file as it was) or stores the
// value so that it reads back, and changes no other key.

#include "FuzzSupport.h"
#include "core/Cp1251.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <initializer_list>
#include <utility>
#include <vector>

using kv::fuzz::check;

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString fold(const QString& name)
{
    return trimBlanks(name).toCaseFolded();
}

// What a stored value reads back as: blanks trimmed, one pair of enclosing quotes removed.
QString asRead(const QString& value)
{
    QString v = trimBlanks(value);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

bool hasBreakOrNul(const QString& s)
{
    return s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(0));
}

// The names and values a write must accept.
bool storable(const QString& section, const QString& key, const QString& value)
{
    const QString s = trimBlanks(section), k = trimBlanks(key);
    return !s.isEmpty() && !k.isEmpty() && !s.contains(u']') && !k.contains(u'=') && !k.startsWith(u'[') &&
           !k.startsWith(u';') && !hasBreakOrNul(section) && !hasBreakOrNul(key) && !hasBreakOrNul(value);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

const QString Default = QStringLiteral("\x01") + QStringLiteral("default");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // In memory where there is such a file system: every run writes and syncs a file.
    static QTemporaryDir dir(QDir("/dev/shm").exists()
                                 ? QStringLiteral("/dev/shm/kv-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/kv-fuzz-XXXXXX"));
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Options.ini"));

    FuzzedDataProvider in(data, size);
    const auto name = [&](std::initializer_list<const char*> usual) {
        const size_t choice = in.ConsumeIntegralInRange<size_t>(0, usual.size());
        if (choice < usual.size())
            return QString::fromUtf8(usual.begin()[choice]);
        return kv::fromCp1251(QByteArray::fromStdString(in.ConsumeRandomLengthString(24)));
    };
    const QString section = name({"Main", "Баклуша", "Update", "mAIN"});
    const QString key = name({"RunCount", "Caption", "Lang", "runcount"});
    const QString value = kv::fromCp1251(QByteArray::fromStdString(in.ConsumeRandomLengthString(80)));
    const int limit = in.ConsumeIntegralInRange(-1, 1200);
    const std::vector<char> content = in.ConsumeRemainingBytes<char>();
    const QByteArray before(content.data(), qsizetype(content.size()));
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(before) == before.size());
    }

    const QString read = kv::ReadIniValue(path, section, key, Default, limit);
    check(read.size() <= std::max(limit, 0));

    // Other keys, read before and after the write.
    const std::vector<std::pair<QString, QString>> others{
        {QStringLiteral("Main"), QStringLiteral("OnTop")},
        {QStringLiteral("Main"), QStringLiteral("Lang")},
        {QStringLiteral("Баклуша"), QStringLiteral("Caption")},
        {section, QStringLiteral("Other")},
        {QStringLiteral("Other"), key}};
    std::vector<QString> othersBefore;
    for (const auto& [s, k] : others)
        othersBefore.push_back(kv::ReadIniValue(path, s, k, Default, 100000));

    const bool written = kv::WriteIniValue(path, section, key, value);
    check(written == storable(section, key, value));
    if (!written) {
        check(readFile(path) == before);
        return 0;
    }
    check(kv::ReadIniValue(path, section, key, Default, 100000) == asRead(value));
    for (size_t i = 0; i < others.size(); ++i) {
        const auto& [s, k] = others[i];
        if (fold(s) == fold(section) && fold(k) == fold(key))
            continue;
        check(kv::ReadIniValue(path, s, k, Default, 100000) == othersBefore[i]);
    }
    return 0;
}
