#include "update/StarterTree.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

QString StarterTreeFolder(const QString& executableFolder)
{
    if (executableFolder.isEmpty() || QDir::isRelativePath(executableFolder))
        return {};
    const QDir executable(executableFolder);
    const QString candidates[] = {
        executable.filePath(QStringLiteral("starter")),
        executable.filePath(QStringLiteral("../../share/kestrovan/starter")),
    };
    for (const QString& candidate : candidates) {
        const QString folder = QDir::cleanPath(candidate);
        if (QFileInfo(folder + QStringLiteral("/kv_upd_new/ProgVer.ini")).isFile())
            return folder;
    }
    return {};
}

} // namespace kv
