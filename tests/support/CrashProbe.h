#pragma once

#include <QString>
#include <QStringList>

namespace kv::test {

// Runs a test build's `program` with `arguments`, set to kill itself (SIGKILL) at its crash point
// `crashAt`: its exit code, -1 when it was killed, -2 when it had not ended after 30 seconds.
int RunCrashProbe(const QString& program, const QStringList& arguments, int crashAt);

} // namespace kv::test
