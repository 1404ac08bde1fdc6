#pragma once

// What the update tests share: catalogs made from rows, the publishing tool, raw file access.

#include "catalog/Catalog.h"
#include "catalog/CategoryTable.h"
#include "core/Cp1251.h"
#include "update/CatalogUpdate.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace kv {

inline char* toString(const CatalogRow& row)
{
    return QTest::toString(row.table + QLatin1Char('|') + row.name + QLatin1Char('|') + row.ref);
}

} // namespace kv

namespace kv::test {

// A temporary folder that may hold Windows-1251 file names, which QDir cannot remove.
class RawTempDir : public QTemporaryDir
{
public:
    ~RawTempDir() { RemoveTree(path()); }
};

// Every row of every table, tables in canonical order, rows in storage order.
inline QList<CatalogRow> allRows(const QString& datPath)
{
    QList<CatalogRow> rows;
    const Catalog catalog(datPath);
    for (const Category& category : CategoryTable())
        rows += catalog.listRows(category.table).value_or(QList<CatalogRow>());
    return rows;
}

inline bool makeCatalog(const QString& datPath, const QList<CatalogRow>& rows)
{
    const Catalog catalog(datPath);
    return catalog.create().ok() && catalog.appendRows(rows).ok();
}

// Runs the publishing tool; its exit code.
inline int publish(const QString& datPath, const QString& folder, const QStringList& options = {},
                   QByteArray* errors = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral(KV_PUBLISH), options + QStringList{datPath, folder});
    if (!tool.waitForFinished(60000))
        return -1;
    if (errors)
        *errors = tool.readAllStandardError();
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

// Files named by raw bytes (the server's names are Windows-1251).
inline QByteArray readRaw(const QByteArray& path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

inline bool writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

inline bool existsRaw(const QByteArray& path)
{
    return ::access(path.constData(), F_OK) == 0;
}

} // namespace kv::test
