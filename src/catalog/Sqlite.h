#pragma once

#include <QString>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kv::sqlite {

// One connection to a database file, closed by the destructor. Every statement the catalog runs
// goes through exec() or Statement::step(), which is where test builds can stop the process.
class Connection
{
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // sqlite3_open_v2 with `flags` on the file name as QFile encodes it; then the busy timeout and
    // the Unicode NOCASE collation. Returns the (extended) result code; on failure the connection
    // stays closed.
    int open(const QString& path, int flags, int busyTimeoutMs);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs one statement without results. Returns the extended result code.
    int exec(const char* sql);

    sqlite3* handle() const { return m_db; }
    bool inTransaction() const;
    int changes() const;
    QString errorMessage() const;
    // The extended code of the last statement that failed on this connection.
    int errorCode() const;
    void setBusyTimeout(int milliseconds);

    // `size` bytes of the main database file from `offset` on, read through the engine's own
    // handle of the file: a descriptor of our own would drop, when closed, every lock this
    // process holds on the file. False when they cannot be read.
    bool readFileBytes(qint64 offset, void* into, int size) const;

private:
    sqlite3* m_db = nullptr;
    QString m_openError;
};

// A prepared statement, finalized by the destructor.
class Statement
{
public:
    Statement(Connection& connection, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The result code of the preparation.
    int prepareResult() const { return m_prepareRc; }
    bool isPrepared() const { return m_stmt != nullptr; }

    // Binds text to a 1-based parameter; a null QString binds SQL NULL.
    int bind(int index, const QString& value);
    int bindInteger(int index, qint64 value);
    // SQLITE_ROW, SQLITE_DONE or an extended error code.
    int step();
    // Makes the statement ready to run again; bindings stay until bound anew.
    void reset();

    bool isNull(int column) const;
    QString text(int column) const;
    qint64 integer(int column) const;
    // The column's bytes where the engine holds them (as text; empty for NULL): valid until the
    // next step(), reset() or the statement's end.
    std::string_view bytes(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_prepareRc = 0;
};

} // namespace kv::sqlite
