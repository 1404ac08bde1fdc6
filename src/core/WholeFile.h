#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// Writes `bytes` as the whole new content of `path`, or nothing: the bytes go to a temporary
// file beside it, which replaces the old file only once every byte is known to be written.
// On false the old file (or its absence) is as it was, and `error` says why.
bool WriteFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace kv
