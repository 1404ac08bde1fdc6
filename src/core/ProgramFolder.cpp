#include "core/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace kv {

bool CanWriteInto(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".kestrovan-write-test-XXXXXX")));
    return probe.open(); // removed again when it goes out of scope
}

bool IsSystemFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString path = QDir::cleanPath(canonical.isEmpty() ? QDir(folder).absolutePath() : canonical);
    for (const QString& root : {QStringLiteral("/usr"), QStringLiteral("/opt")}) {
        if (path == root || path.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString ChooseProgramFolder(const QString& executableFolder, const QString& userDataFolder,
                            const std::function<bool(const QString&)>& canWrite)
{
    if (!IsSystemFolder(executableFolder) && canWrite(executableFolder))
        return executableFolder;
    if (userDataFolder.isEmpty())
        return executableFolder;
    QDir().mkpath(userDataFolder);
    return userDataFolder;
}

} // namespace kv
