#include "catalog/Sqlite.h"

#include "core/CrashPoint.h"

#include <QByteArray>
#include <QFile>
#include <sqlite3.h>

namespace kv::sqlite {

namespace {

// NOCASE for every script, not just ASCII: Cyrillic titles must compare without regard to case.
// Qt's case folding on purpose, not the title fold of core/TitleOrder.h: ё and е are different
// letters here, as in the add window's duplicate test, so «Ёлка» and «Елка» stay two entries.
int compareFolded(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    const QString left = QString::fromUtf8(static_cast<const char*>(a), lengthA).toCaseFolded();
    const QString right = QString::fromUtf8(static_cast<const char*>(b), lengthB).toCaseFolded();
    const int order = left.compare(right, Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

Connection::~Connection()
{
    close();
}

int Connection::open(const QString& path, int flags, int busyTimeoutMs)
{
    close();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, busyTimeoutMs);
        rc = sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, compareFolded, nullptr);
    }
    if (rc != SQLITE_OK) {
        m_openError = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (db)
            rc = sqlite3_extended_errcode(db);
        sqlite3_close_v2(db);
        return rc;
    }
    m_openError.clear();
    m_db = db;
    return rc;
}

void Connection::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

int Connection::exec(const char* sql)
{
    if (!m_db)
        return SQLITE_MISUSE;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    CrashPoint(); // test builds may stop here, between two statements
    return rc == SQLITE_OK ? rc : sqlite3_extended_errcode(m_db);
}

bool Connection::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

int Connection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

QString Connection::errorMessage() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : m_openError;
}

int Connection::errorCode() const
{
    return m_db ? sqlite3_extended_errcode(m_db) : SQLITE_CANTOPEN;
}

void Connection::setBusyTimeout(int milliseconds)
{
    if (m_db)
        sqlite3_busy_timeout(m_db, milliseconds);
}

bool Connection::readFileBytes(qint64 offset, void* into, int size) const
{
    sqlite3_file* file = nullptr;
    return m_db && sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK &&
           file && file->pMethods && file->pMethods->xRead(file, into, size, offset) == SQLITE_OK;
}

Statement::Statement(Connection& connection, const QString& sql)
{
    if (!connection.isOpen()) {
        m_prepareRc = SQLITE_MISUSE;
        return;
    }
    const QByteArray utf8 = sql.toUtf8();
    m_prepareRc =
        sqlite3_prepare_v2(connection.handle(), utf8.constData(), int(utf8.size() + 1), &m_stmt, nullptr);
    if (m_prepareRc != SQLITE_OK) {
        m_prepareRc = sqlite3_extended_errcode(connection.handle());
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

int Statement::bind(int index, const QString& value)
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    if (value.isNull())
        return sqlite3_bind_null(m_stmt, index);
    const QByteArray utf8 = value.toUtf8();
    return sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

int Statement::bindInteger(int index, qint64 value)
{
    return m_stmt ? sqlite3_bind_int64(m_stmt, index, value) : SQLITE_MISUSE;
}

int Statement::step()
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    const int rc = sqlite3_step(m_stmt);
    CrashPoint(); // test builds may stop here, between two statements
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return rc;
    return sqlite3_extended_errcode(sqlite3_db_handle(m_stmt));
}

void Statement::reset()
{
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

bool Statement::isNull(int column) const
{
    return !m_stmt || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QString Statement::text(int column) const
{
    if (isNull(column))
        return {};
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

qint64 Statement::integer(int column) const
{
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

std::string_view Statement::bytes(int column) const
{
    if (!m_stmt)
        return {"", 0};
    // The text first, then its length: asking for the text may convert the value.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!data)
        return {"", 0};
    return {data, std::size_t(sqlite3_column_bytes(m_stmt, column))};
}

} // namespace kv::sqlite
