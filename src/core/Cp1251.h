#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// The one Windows-1251 codec of the program: every text that becomes bytes (INI files,
// exported text, Base64, percent-encoding) goes through it. One byte per character; a
// character the code page cannot hold becomes '?'.
QByteArray toCp1251(QStringView text);
QString fromCp1251(QByteArrayView bytes);

} // namespace kv
