// kestrovan-publish [--major N] [--minor N] [--build N] [--base64] <Kestrovan.dat> <folder>
//
// Writes the update server's tree for every category of the catalog under <folder>:
//   kv_upd_new/ProgVer.ini                  section Update: Major, Minor, Build
//   kv_upd_new/<table>/spisok.txt           one line per entry, Windows-1251, CR LF
//   kv_upd_new/<table>/base/<line>          the entry's text, Windows-1251
// A title goes into the list as it is when it can name a file of its own; otherwise (and for
// every title with --base64) as "!Base64!" and its Base64 form. File names are the Windows-1251
// bytes of the list line, which is what the program asks for, percent-encoded. Each category's
// folder is written afresh. Exit code 0 on success, 1 on a failure, 2 on a usage error.

#include "catalog/Catalog.h"
#include "catalog/CategoryTable.h"
#include "core/Cp1251.h"
#include "core/Trim.h"
#include "net/Base64.h"
#include "update/CatalogUpdate.h"

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace kv;

int usage()
{
    std::fputs(
        "usage: kestrovan-publish [--major N] [--minor N] [--build N] [--base64] <Kestrovan.dat> <folder>\n",
        stderr);
    return 2;
}

bool isNumber(const char* text)
{
    if (!*text)
        return false;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

// Writes bytes to a file whose path is given as raw bytes (the names are Windows-1251).
bool writeBytes(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "kestrovan-publish: cannot write %s: %s\n", path.constData(),
                     std::strerror(errno));
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::fprintf(stderr, "kestrovan-publish: cannot write %s: %s\n", path.constData(),
                         std::strerror(errno));
            ::close(fd);
            return false;
        }
        done += n;
    }
    return ::close(fd) == 0;
}

bool makeFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0755) == 0 || errno == EEXIST)
        return true;
    std::fprintf(stderr, "kestrovan-publish: cannot create %s: %s\n", path.constData(), std::strerror(errno));
    return false;
}

// The list line of a title: the title itself when it reads back unchanged as a plain line.
QString listLine(const QString& title, bool alwaysMarked)
{
    const bool plain = !alwaysMarked && IsPlainFileName(title) && TrimBlanks(title) == title &&
                       !title.contains(QLatin1Char('\r')) && !title.contains(QLatin1Char('\n')) &&
                       DecodeMarkedText(title) == title && fromCp1251(toCp1251(title)) == title;
    return plain ? title : MarkedForm(title);
}

} // namespace

int main(int argc, char* argv[])
{
    QByteArray major = "5", minor = "8", build = "558";
    bool alwaysMarked = false;
    QList<QByteArray> positional;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--base64") {
            alwaysMarked = true;
        } else if (arg == "--major" || arg == "--minor" || arg == "--build") {
            if (i + 1 >= argc || !isNumber(argv[i + 1]))
                return usage();
            (arg == "--major" ? major : arg == "--minor" ? minor : build) = argv[++i];
        } else if (arg.startsWith("--")) {
            return usage();
        } else {
            positional.append(arg);
        }
    }
    if (positional.size() != 2)
        return usage();

    const Catalog catalog(QFile::decodeName(positional[0]));
    if (!QFile::exists(catalog.path())) {
        std::fprintf(stderr, "kestrovan-publish: no catalog at %s\n", positional[0].constData());
        return 1;
    }
    const QByteArray root = positional[1] + "/kv_upd_new";
    if (!makeFolder(positional[1]) || !makeFolder(root))
        return 1;
    if (!writeBytes(root + "/ProgVer.ini",
                    "[Update]\r\nMajor=" + major + "\r\nMinor=" + minor + "\r\nBuild=" + build + "\r\n"))
        return 1;

    int published = 0;
    for (const Category& category : CategoryTable()) {
        CatalogStatus status;
        const std::optional<QList<CatalogRow>> rows = catalog.listRows(category.table, &status);
        if (!rows) {
            std::fprintf(stderr, "kestrovan-publish: cannot read %s: %s\n", qPrintable(category.table),
                         qPrintable(status.message));
            return 1;
        }
        const QByteArray folder = root + '/' + QFile::encodeName(category.table);
        if (RemoveTree(QFile::decodeName(folder)) > 0) {
            std::fprintf(stderr, "kestrovan-publish: cannot clear %s\n", folder.constData());
            return 1;
        }
        if (!makeFolder(folder) || !makeFolder(folder + "/base"))
            return 1;

        QByteArray list;
        QSet<QString> lines;
        for (const CatalogRow& row : *rows) {
            if (TrimBlanks(row.name).isEmpty()) {
                std::fprintf(stderr, "kestrovan-publish: %s: an entry without a title is left out\n",
                             qPrintable(category.table));
                continue;
            }
            if (fromCp1251(toCp1251(row.name)) != row.name || fromCp1251(toCp1251(row.ref)) != row.ref)
                std::fprintf(
                    stderr,
                    "kestrovan-publish: %s: \"%s\" has characters Windows-1251 lacks; they become '?'\n",
                    qPrintable(category.table), row.name.toUtf8().constData());
            const QString line = listLine(row.name, alwaysMarked);
            if (lines.contains(line)) {
                std::fprintf(stderr, "kestrovan-publish: %s: \"%s\" appears twice; published once\n",
                             qPrintable(category.table), row.name.toUtf8().constData());
                continue;
            }
            lines.insert(line);
            const QByteArray name = toCp1251(line);
            if (!writeBytes(folder + "/base/" + name, toCp1251(row.ref)))
                return 1;
            list += name + "\r\n";
            ++published;
        }
        if (!writeBytes(folder + "/spisok.txt", list))
            return 1;
    }
    std::printf("%d entries published under %s\n", published, root.constData());
    return 0;
}
