#include "catalog/CatalogSignature.h"

#include "catalog/Sqlite.h"

#include <QFile>
#include <sqlite3.h>
#include <sys/stat.h>

namespace kv {

namespace {

std::int64_t nanoseconds(const struct timespec& t)
{
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The change counter in the file's header, read through the engine's own handle of the file (a
// descriptor of our own would cost this process its locks on the file when closed).
std::uint32_t changeCounterOf(const QString& path)
{
    unsigned char counter[4] = {};
    sqlite::Connection db;
    if (db.open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, 0) != SQLITE_OK ||
        !db.readFileBytes(24, counter, sizeof counter))
        return 0;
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

    signature.changeCounter = changeCounterOf(path);
    if (::stat((name + "-wal").constData(), &info) == 0) {
        signature.logSize = info.st_size;
        signature.logModified = nanoseconds(info.st_mtim);
    }
    return signature;
}

} // namespace kv
