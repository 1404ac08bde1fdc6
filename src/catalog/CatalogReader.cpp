#include "catalog/CatalogReader.h"

#include "catalog/CatalogSql.h"
#include "catalog/CategoryTable.h"

#include <sqlite3.h>

namespace kv {

namespace {

// Codes that say the file cannot be read now, whatever table is asked for.
bool unreadableNow(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_INTERRUPT:
    case SQLITE_PROTOCOL:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return true;
    default:
        return false;
    }
}

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

QString fromTable(const QString& table)
{
    return QLatin1String(" FROM [") + table + QLatin1Char(']');
}

} // namespace

CatalogStatus CatalogReader::open(const QString& path, int busyTimeoutMs)
{
    m_rowLookups.clear();
    if (m_db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, busyTimeoutMs) != SQLITE_OK)
        return CatalogStatus{CatalogStatus::CannotOpen, m_db.errorMessage()};
    return {};
}

CatalogStatus CatalogReader::failure(int rc, CatalogStatus::Code tableCode) const
{
    return CatalogStatus{unreadableNow(rc) ? CatalogStatus::CannotRead : tableCode, m_db.errorMessage()};
}

CatalogStatus CatalogReader::checkReadable()
{
    sqlite::Statement query(m_db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    const int rc = query.isPrepared() ? query.step() : query.prepareResult();
    return rc == SQLITE_ROW ? CatalogStatus{} : detail::readFailure(detail::engineFailure(rc, m_db));
}

bool CatalogReader::hasTable(const QString& table)
{
    return CategoryByTable(table) && detail::requireTable(m_db, table).ok();
}

CatalogStatus CatalogReader::rowidRange(const QString& table, std::optional<RowidRange>& range)
{
    range.reset();
    if (!CategoryByTable(table))
        return CatalogStatus{CatalogStatus::NoTable, {}};
    // Each bound from its own end of the table's tree: asked together in one aggregate, they
    // would cost a scan of the whole table.
    sqlite::Statement query(m_db, QLatin1String("SELECT (SELECT min(rowid)") + fromTable(table) +
                                      QLatin1String("), (SELECT max(rowid)") + fromTable(table) +
                                      QLatin1Char(')'));
    const int rc = query.isPrepared() ? query.step() : query.prepareResult();
    if (rc != SQLITE_ROW)
        return failure(rc, CatalogStatus::NoTable);
    if (!query.isNull(0))
        range = RowidRange{query.integer(0), query.integer(1)};
    return {};
}

CatalogStatus CatalogReader::visitRows(const QString& table, const std::optional<RowidRange>& range,
                                       const RowVisitor& visit, const std::atomic<bool>* cancel)
{
    if (!CategoryByTable(table))
        return CatalogStatus{CatalogStatus::NoTable, {}};
    QString sql = QLatin1String("SELECT rowid, [Name], [Ref]") + fromTable(table);
    if (range)
        sql += QLatin1String(" WHERE rowid BETWEEN ?1 AND ?2");
    sqlite::Statement rows(m_db, sql);
    if (!rows.isPrepared())
        return failure(rows.prepareResult(), CatalogStatus::NoTable);
    if (range) {
        rows.bindInteger(1, range->first);
        rows.bindInteger(2, range->last);
    }
    int rc;
    unsigned counter = 0;
    while ((rc = rows.step()) == SQLITE_ROW) {
        if ((++counter & 1023) == 0 && cancelled(cancel))
            return {};
        if (!rows.isNull(1))
            visit(rows.integer(0), rows.bytes(1), rows.bytes(2));
    }
    return rc == SQLITE_DONE ? CatalogStatus{} : failure(rc, CatalogStatus::NoTable);
}

bool CatalogReader::readRow(const QString& table, qint64 rowid,
                            const std::function<void(std::string_view title, std::string_view text)>& take)
{
    if (!CategoryByTable(table))
        return false;
    sqlite::Statement* lookup = nullptr;
    for (const auto& [name, statement] : m_rowLookups) {
        if (name == table)
            lookup = statement.get();
    }
    if (!lookup) {
        m_rowLookups.emplace_back(table, std::make_unique<sqlite::Statement>(
                                             m_db, QLatin1String("SELECT [Name], [Ref]") + fromTable(table) +
                                                       QLatin1String(" WHERE rowid = ?1")));
        lookup = m_rowLookups.back().second.get();
    }
    if (!lookup->isPrepared())
        return false;
    lookup->reset();
    lookup->bindInteger(1, rowid);
    if (lookup->step() != SQLITE_ROW)
        return false;
    take(lookup->bytes(0), lookup->bytes(1));
    return true;
}

} // namespace kv
