#pragma once

// What the catalog's own sources share; nothing outside src/catalog includes this header.

#include "catalog/Catalog.h"
#include "catalog/Sqlite.h"

namespace kv::detail {

// A failure of the engine as the catalog reports it: CannotOpen when the file is no database or
// cannot be opened, Failed otherwise; with the engine's own words.
CatalogStatus engineFailure(int rc, const sqlite::Connection& db);
// The same failure met while only reading: what the engine refuses is a failure to read.
inline CatalogStatus readFailure(CatalogStatus failure)
{
    if (failure.code == CatalogStatus::Failed)
        failure.code = CatalogStatus::CannotRead;
    return failure;
}
// Ok when the file holds a table named `table` (letter case ignored); NoTable when it does not.
CatalogStatus requireTable(sqlite::Connection& db, const QString& table);

} // namespace kv::detail
