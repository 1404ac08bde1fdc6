#pragma once

#include <QString>

namespace kv {

// The entry title without \ / : * ? " < > | (the prefix of its screenshot files).
QString ClearFileName(const QString& name);
// True when at least one ordinary file matches `pattern`, whose last component may hold the
// wildcards * and ?; names beginning with a dot count like any other. False for folders,
// devices, sockets and missing folders.
bool FileExists(const QString& pattern);

} // namespace kv
