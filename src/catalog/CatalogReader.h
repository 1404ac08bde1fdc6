#pragma once

#include "catalog/Catalog.h"
#include "catalog/Sqlite.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

// The rowids of a stretch of a table, both ends included.
struct RowidRange
{
    qint64 first = 0;
    qint64 last = 0;
};

// One connection to the catalog kept open over many reads, for a reader that takes in every row
// at once (find anywhere) rather than one operation's worth. Titles and texts are handed over as
// the engine holds them, UTF-8 bytes valid during the call only. One reader serves one thread.
// Table names passed in must come from CategoryTable().
class CatalogReader
{
public:
    // A row's rowid, title and text (empty when the row has none).
    using RowVisitor = std::function<void(qint64 rowid, std::string_view title, std::string_view text)>;

    // Opens the file: CannotOpen when that fails. It is opened for writing where the file allows,
    // only so that the journal of a writer that died can be rolled back; nothing is written.
    CatalogStatus open(const QString& path, int busyTimeoutMs = 2000);

    // Looks at the list of tables: CannotOpen when the file is no database, CannotRead when it
    // cannot be read now (locked, an I/O error).
    CatalogStatus checkReadable();
    bool hasTable(const QString& table);
    // The smallest and largest rowid of the table: `range` empty for an empty table.
    CatalogStatus rowidRange(const QString& table, std::optional<RowidRange>& range);

    // Hands every row of the table that has a title (a row without one cannot be listed, so
    // cannot be shown either) to `visit`, in rowid order, within `range` when one is given; stops
    // early, still Ok, once `cancel` is set. NoTable when this table cannot be read (missing, of
    // other columns, a damaged page); CannotRead when the file cannot (locked, gone, out of memory).
    CatalogStatus visitRows(const QString& table, const std::optional<RowidRange>& range,
                            const RowVisitor& visit, const std::atomic<bool>* cancel = nullptr);
    // Hands the title and text of the row `rowid` to `take`; false when there is no such row or
    // it cannot be read. Its statement is kept for the next row of the same table.
    bool readRow(const QString& table, qint64 rowid,
                 const std::function<void(std::string_view title, std::string_view text)>& take);

private:
    CatalogStatus failure(int rc, CatalogStatus::Code tableCode) const;

    sqlite::Connection m_db;
    std::vector<std::pair<QString, std::unique_ptr<sqlite::Statement>>> m_rowLookups;
};

} // namespace kv
