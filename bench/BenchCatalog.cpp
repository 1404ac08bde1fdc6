/*
 * Builds synthetic catalogs for benchmarks. makeNames draws titles from a fixed mix of Latin and
 * Cyrillic syllables with a seeded generator, so a seed always gives the same list. makeCatalog
 * first lets Catalog create the file and its tables, then opens it directly with SQLite and
 * inserts rows table by table inside one transaction. Texts for every table come from one
 * generator seeded 7, shared across tables in order.
 */
#include "BenchCatalog.h"

#include "catalog/Catalog.h"
#include "catalog/CategoryTable.h"

#include <QFile>
#include <random>
#include <sqlite3.h>

namespace kv::bench {

namespace {

const QStringList& syllables()
{
    // The space and hyphen let names contain inner gaps; makeNames trims them off the ends.
    static const QStringList all{"ka", "Ro", "mi", "Tes", "zu", "Ven", "lo", "Qua", "бо",  "Ра", "зи",
                                 "Ле", "ту", "Щи", "ёж",  "Ня", "ф",   "Кл", "xo",  "Pri", " ",  "-"};
    return all;
}

// An entry text of a few words to a few lines.
QByteArray makeRef(std::mt19937& random)
{
    std::uniform_int_distribution<int> pick(0, int(syllables().size()) - 1);
    // Between 10 and 150 syllables.
    std::uniform_int_distribution<int> length(10, 150);
    QString text;
    for (int n = length(random); n > 0; --n)
        text += syllables()[pick(random)];
    return text.toUtf8();
}

} // namespace

QStringList makeNames(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, int(syllables().size()) - 1);
    std::uniform_int_distribution<int> length(2, 9);
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name;
        for (int n = length(random); n > 0; --n)
            name += syllables()[pick(random)];
        // The name is cut to leave six characters for the index. No syllable holds a digit, so the
        // appended index keeps every name from one call distinct.
        names << name.trimmed().left(MaxNameLength - 6) + QString::number(i);
    }
    return names;
}

void makeCatalog(const QString& folder, int tables, int perTable, bool variedTexts)
{
    const Catalog catalog(Catalog::pathIn(folder));
    if (!catalog.create().ok())
        qFatal("cannot create the catalog");
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(catalog.path()).constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::mt19937 random(7);
    int filled = 0;
    for (const Category& category : CategoryTable()) {
        const bool programs = category.table == QLatin1String("Programs");
        // Programs is always filled; other tables are filled until tables - 1 of them are done.
        // With the default of 1, only Programs is filled.
        if (!programs && filled >= tables - 1)
            continue;
        if (!programs)
            ++filled;
        const QByteArray sql = "INSERT INTO [" + category.table.toUtf8() + "] ([Name], [Ref]) VALUES (?, ?)";
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr);
        // Other tables get seeds 1001, 1002 and so on, so their names differ from each other and
        // from Programs.
        const QStringList names = makeNames(perTable, programs ? 20240607 : 1000 + unsigned(filled));
        for (const QString& name : names) {
            const QByteArray utf8 = name.toUtf8();
            const QByteArray ref = variedTexts ? makeRef(random) : QByteArray("text");
            sqlite3_bind_text(insert, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, ref.constData(), int(ref.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE)
                qFatal("cannot fill the catalog");
            // Rearms the statement for the next row; the new bindings replace the old.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("cannot fill the catalog");
    sqlite3_close(db);
}

} // namespace kv::bench
