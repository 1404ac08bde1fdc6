#include "find/CatalogSignature.h"

#include <QFile>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

namespace kv {

namespace {

std::int64_t nanoseconds(const struct timespec& t)
{
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The change counter in the file's header, read through the engine's own handle of the file. A
// descriptor of our own would not do: closing it drops every lock this process holds on the file,
// those of a transaction running on another thread included.
std::uint32_t changeCounterOf(const QByteArray& name)
{
    sqlite3* db = nullptr;
    unsigned char counter[4] = {};
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
        SQLITE_OK) {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
            !file->pMethods || file->pMethods->xRead(file, counter, sizeof counter, 24) != SQLITE_OK)
            std::memset(counter, 0, sizeof counter);
    }
    sqlite3_close(db);
    return std::uint32_t(counter[0]) << 24 | std::uint32_t(counter[1]) << 16 |
           std::uint32_t(counter[2]) << 8 | counter[3];
}

} // namespace

CatalogSignature CatalogSignature::of(const QString& path)
{
    CatalogSignature signature;
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return signature;
    signature.exists = true;
    signature.device = info.st_dev;
    signature.inode = info.st_ino;
    signature.size = info.st_size;
    signature.modified = nanoseconds(info.st_mtim);

    signature.changeCounter = changeCounterOf(name);
    if (::stat((name + "-wal").constData(), &info) == 0) {
        signature.logSize = info.st_size;
        signature.logModified = nanoseconds(info.st_mtim);
    }
    return signature;
}

} // namespace kv
