#include "support/CrashProbe.h"

#include <QProcess>

namespace kv::test {

int RunCrashProbe(const QString& program, const QStringList& arguments, int crashAt)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KESTROVAN_CRASH_AFTER", QString::number(crashAt));
    probe.setProcessEnvironment(environment);
    probe.start(program, arguments);
    if (!probe.waitForFinished(30000))
        return -2;
    return probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
}

} // namespace kv::test
