#pragma once

#include <QString>

class QProcess;

namespace kv::test {

// Tests run as root, and root can write anywhere. To see what happens to a user who cannot
// write, a test starts a process as the user nobody.

// Whether processes can be started as nobody (the tests run as root and the user exists).
bool CanRunAsNobody();
// Makes the process drop to nobody's user and group before it runs; call before start().
void RunAsNobody(QProcess& process);
// Gives a file or a whole folder tree to nobody.
bool GiveToNobody(const QString& path);
// Lets everybody read and enter the path (a temporary folder is private to its creator).
void OpenToAll(const QString& path);

} // namespace kv::test
