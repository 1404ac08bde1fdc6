#include "find/CatalogSignature.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

std::int64_t nanoseconds(const struct timespec& t)
{
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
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

    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        unsigned char counter[4] = {};
        if (::pread(fd, counter, sizeof counter, 24) == sizeof counter)
            signature.changeCounter = std::uint32_t(counter[0]) << 24 | std::uint32_t(counter[1]) << 16 |
                                      std::uint32_t(counter[2]) << 8 | counter[3];
        ::close(fd);
    }
    if (::stat((name + "-wal").constData(), &info) == 0) {
        signature.logSize = info.st_size;
        signature.logModified = nanoseconds(info.st_mtim);
    }
    return signature;
}

} // namespace kv
