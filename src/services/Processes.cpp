#include "services/Processes.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/syscall.h>
#include <unistd.h>

namespace kv {

namespace {

const QString ProcRoot = QStringLiteral("/proc");

QString baseName(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return QFile::decodeName(slash < 0 ? path : path.mid(slash + 1));
}

// The target of /proc/<pid>/exe; a replaced or removed executable carries " (deleted)".
QString executableName(const QString& pidDir)
{
    QByteArray target(4096, '\0');
    const QByteArray link = QFile::encodeName(pidDir + QStringLiteral("/exe"));
    const ssize_t size = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (size <= 0)
        return {};
    target.truncate(size);
    static const QByteArray Deleted = " (deleted)";
    if (target.endsWith(Deleted))
        target.chop(Deleted.size());
    return baseName(target);
}

// Where the executable link cannot be read (a process that is not dumpable), the first word
// of its command line names it.
QString commandName(const QString& pidDir)
{
    QFile file(pidDir + QStringLiteral("/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.read(4096);
    const qsizetype end = line.indexOf('\0');
    return baseName(end < 0 ? line : line.left(end));
}

bool readRealUid(const QString& pidDir, uint* uid)
{
    QFile file(pidDir + QStringLiteral("/status"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Files of /proc report no size: read to their end rather than testing for it.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("Uid:")) {
            const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
            bool ok = false;
            *uid = fields.value(0).toUInt(&ok);
            return ok;
        }
    }
    return false;
}

std::optional<ProcessEntry> readProcess(qint64 pid)
{
    const QString dir = ProcRoot + QLatin1Char('/') + QString::number(pid);
    ProcessEntry entry;
    entry.pid = pid;
    if (!readRealUid(dir, &entry.uid))
        return std::nullopt;
    entry.imageName = executableName(dir);
    if (entry.imageName.isEmpty())
        entry.imageName = commandName(dir);
    if (entry.imageName.isEmpty())
        return std::nullopt;
    return entry;
}

// A pid file descriptor pins the process: if it ends and its number is reused before the
// signal, the signal goes nowhere instead of to the newcomer.
int openPidFd(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    Q_UNUSED(pid)
    errno = ENOSYS;
    return -1;
#endif
}

bool sendKill(int pidFd, qint64 pid)
{
#ifdef SYS_pidfd_send_signal
    if (pidFd >= 0)
        return ::syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0) == 0;
#else
    Q_UNUSED(pidFd)
#endif
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

// Pins the process, checks it is still the one wanted, then signals it.
bool killIfStillMatching(qint64 pid, uint uid, const QString& imageName)
{
    const int pidFd = openPidFd(pid);
    if (pidFd < 0 && errno != ENOSYS)
        return false; // gone already
    const std::optional<ProcessEntry> now = readProcess(pid);
    bool killed = false;
    if (now && now->uid == uid && now->imageName == imageName)
        killed = sendKill(pidFd, pid);
    if (pidFd >= 0)
        ::close(pidFd);
    return killed;
}

} // namespace

QList<ProcessEntry> RunningProcesses()
{
    QList<ProcessEntry> result;
    const QStringList dirs = QDir(ProcRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : dirs) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric || pid <= 0)
            continue;
        if (std::optional<ProcessEntry> entry = readProcess(pid))
            result.append(*entry);
    }
    return result;
}

int KillProcessesByImageName(const QString& imageName)
{
    if (imageName.isEmpty())
        return 0;
    const uint me = ::getuid();
    const qint64 self = ::getpid();
    bool selfMatches = false;
    int count = 0;
    const QList<ProcessEntry> processes = RunningProcesses();
    for (const ProcessEntry& process : processes) {
        if (process.uid != me || process.imageName != imageName)
            continue;
        if (process.pid == self) {
            selfMatches = true;
            continue;
        }
        if (killIfStillMatching(process.pid, me, imageName))
            ++count;
    }
    // Asked to end every copy of this very program: this one goes last.
    if (selfMatches)
        ::kill(pid_t(self), SIGKILL);
    return count;
}

} // namespace kv
