#include "catalog/CatalogSql.h"

#include <sqlite3.h>

namespace kv::detail {

namespace {

// Codes that say the file itself is unusable, as opposed to a change the engine refused.
bool isFileError(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
        return true;
    default:
        return false;
    }
}

} // namespace

CatalogStatus engineFailure(int rc, const sqlite::Connection& db)
{
    return CatalogStatus{isFileError(rc) ? CatalogStatus::CannotOpen : CatalogStatus::Failed,
                         db.errorMessage()};
}

CatalogStatus requireTable(sqlite::Connection& db, const QString& table)
{
    sqlite::Statement query(
        db, QStringLiteral(
                "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    if (!query.isPrepared())
        return engineFailure(query.prepareResult(), db);
    query.bind(1, table);
    const int rc = query.step();
    if (rc != SQLITE_ROW)
        return engineFailure(rc, db);
    if (query.integer(0) == 0)
        return CatalogStatus{CatalogStatus::NoTable, QStringLiteral("no such table: %1").arg(table)};
    return {};
}

} // namespace kv::detail
