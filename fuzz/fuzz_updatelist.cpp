// The update server's list (spisok.txt): any bytes split into lines, and each line taken as
// an entry or refused. A line that is taken names a plain file (no folder, no "..", no NUL),
// has a title, and gives an entry address whose file part is the line, percent-encoded, and a
// path that stays in the temporary folder.

#include "FuzzSupport.h"
#include "core/Cp1251.h"
#include "net/Base64.h"
#include "update/CatalogUpdate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

using kv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // In memory where there is such a file system: every run writes and syncs a file.
    static QTemporaryDir dir(QDir("/dev/shm").exists()
                                 ? QStringLiteral("/dev/shm/kv-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/kv-fuzz-XXXXXX"));
    const kv::CatalogUpdate update(dir.path(), QStringLiteral("http://127.0.0.1:8080"),
                                   {QStringLiteral("Games")});
    const QString list = QDir(dir.path()).filePath(QStringLiteral("spisok.txt"));
    {
        QFile file(list);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }

    const std::optional<QStringList> lines = kv::ReadTextLines(list);
    check(lines.has_value());
    const QString text = kv::fromCp1251(QByteArrayView(data, qsizetype(size)));
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || (text[i] == u'\r' && !(i + 1 < text.size() && text[i + 1] == u'\n')))
            ++breaks;
    }
    const bool lastEnded = text.isEmpty() || text.endsWith(u'\n') || text.endsWith(u'\r');
    check(lines->size() == breaks + (lastEnded ? 0 : 1));

    const QString urlStart = QStringLiteral("http://127.0.0.1:8080/kv_upd_new/Games/base/");
    const QString base = QDir(dir.path()).filePath(QStringLiteral("tmp/Games/base"));
    for (const QString& line : *lines) {
        check(!line.contains(u'\r') && !line.contains(u'\n'));
        const std::optional<kv::NewEntry> entry = kv::ParseListLine(QStringLiteral("Games"), line);
        const QString trimmed = kv::TrimBlanks(line);
        if (!entry) {
            check(trimmed.isEmpty() || !kv::IsPlainFileName(trimmed) ||
                  kv::TrimBlanks(kv::DecodeMarkedText(trimmed)).isEmpty());
            continue;
        }
        check(entry->table == QLatin1String("Games"));
        check(entry->line == trimmed);
        check(!entry->line.contains(u'/') && !entry->line.contains(u'\\') && !entry->line.contains(QChar(0)));
        check(entry->line != QLatin1String(".") && entry->line != QLatin1String(".."));
        check(!entry->title.isEmpty() && entry->title == kv::TrimBlanks(kv::DecodeMarkedText(entry->line)));

        const QString url = update.entryUrl(*entry);
        check(url.startsWith(urlStart));
        check(kv::fuzz::percentDecoded(QStringView(url).sliced(urlStart.size())) ==
              kv::toCp1251(entry->line));

        const QString path = QDir::cleanPath(base + QLatin1Char('/') + entry->line);
        check(path.startsWith(base + QLatin1Char('/')) && !path.sliced(base.size() + 1).contains(u'/'));
    }
    return 0;
}
