#pragma once

#include <QList>
#include <QString>

namespace kv {

// A running process as the task list shows it.
struct ProcessEntry
{
    qint64 pid = 0;
    uint uid = 0;      // the real user of the process
    QString imageName; // the file name of its executable, in full (not the kernel's 15-character comm)
};

// The processes visible in /proc. Kernel threads and processes whose executable cannot be
// named are left out.
QList<ProcessEntry> RunningProcesses();

// Ends at once (SIGKILL) every process of the current user whose image name equals
// `imageName` exactly; other users' processes are never touched. This process is ended only
// when its own name was given, and then last. Returns how many processes were signalled.
int KillProcessesByImageName(const QString& imageName);

} // namespace kv
