#include "support/TinyDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace kv::test {

namespace {

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

TinyDisk::TinyDisk(const QString& folder, const QString& size) : path(folder)
{
    QDir().mkpath(path);
    mounted = run("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", path});
}

TinyDisk::~TinyDisk()
{
    if (mounted)
        run("umount", {path});
}

void TinyDisk::fill() const
{
    QFile filler(path + "/filler");
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
}

void TinyDisk::unfill() const
{
    QFile::remove(path + "/filler");
}

bool TinyDisk::readOnly() const
{
    return run("mount", {"-o", "remount,ro", path});
}

} // namespace kv::test
