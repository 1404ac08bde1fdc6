#include "WholeFile.h"

#include "CrashPoint.h"

#include <QSaveFile>

namespace kv {

bool WriteFileWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    const auto fail = [&] {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    CrashPoint(); // opened, nothing written yet
    // On a full disk commit() has been seen to succeed with a truncated file: check the write
    // ourselves and keep the old file on any shortfall.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail();
    CrashPoint(); // written, not yet in place
    const bool committed = file.commit();
    CrashPoint();
    if (!committed) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace kv
