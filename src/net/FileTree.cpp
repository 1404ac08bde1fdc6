#include "net/FileTree.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

const QString Scheme = QStringLiteral("file://");

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The bytes a URL path names. Characters beyond ASCII that were typed as they are stay the
// file name's own (UTF-8) bytes.
std::optional<QByteArray> percentDecode(const QString& text)
{
    const QByteArray raw = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            bytes.append(raw[i]);
            continue;
        }
        if (i + 2 >= raw.size())
            return std::nullopt;
        const int high = hexValue(raw[i + 1]);
        const int low = hexValue(raw[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    return bytes;
}

std::optional<QByteArray> realPath(const QByteArray& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return std::nullopt;
    return QByteArray(resolved);
}

} // namespace

bool IsFileRoot(const QString& root)
{
    return root.startsWith(Scheme + QLatin1Char('/'), Qt::CaseInsensitive);
}

QString FileRootUrl(const QString& folder)
{
    QByteArray path = QFile::encodeName(folder);
    if (!path.endsWith('/'))
        path.append('/');
    return Scheme + QString::fromLatin1(path.toPercentEncoding("/-._~"));
}

std::optional<QByteArray> ReadUnderFileRoot(const QString& root, const QString& url, qint64 maxBytes)
{
    if (!IsFileRoot(root) || !url.startsWith(root))
        return std::nullopt;
    const std::optional<QByteArray> rootBytes = percentDecode(root.mid(Scheme.size()));
    const std::optional<QByteArray> restBytes = percentDecode(url.mid(root.size()));
    if (!rootBytes || !restBytes || restBytes->contains('\0') || rootBytes->contains('\0'))
        return std::nullopt;

    QByteArray path = *rootBytes;
    for (const QByteArray& part : restBytes->split('/')) {
        if (part.isEmpty())
            continue;
        if (part == "." || part == "..")
            return std::nullopt;
        if (!path.endsWith('/'))
            path.append('/');
        path.append(part);
    }
    const std::optional<QByteArray> folder = realPath(*rootBytes);
    const std::optional<QByteArray> file = realPath(path);
    if (!folder || !file || !file->startsWith(*folder + '/'))
        return std::nullopt;

    const int fd = ::open(file->constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat info;
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes) {
        QByteArray content;
        content.reserve(qsizetype(info.st_size));
        char buffer[16384];
        bool failed = false;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0)
                break;
            content.append(buffer, n);
            if (content.size() > maxBytes) {
                failed = true;
                break;
            }
        }
        if (!failed)
            bytes = std::move(content);
    }
    ::close(fd);
    return bytes;
}

} // namespace kv
