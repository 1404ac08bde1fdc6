#pragma once

#include <QString>

namespace kv {

constexpr int VersionMajor = KESTROVAN_VERSION_MAJOR;
constexpr int VersionMinor = KESTROVAN_VERSION_MINOR;
constexpr int VersionRevision = KESTROVAN_VERSION_PATCH;

// "5.8" and "5.8.558".
QString AppVersion();
QString AppVersionFull();

// The title of every message box that names none of its own.
inline QString AppTitle()
{
    return QStringLiteral("Kestrovan");
}

} // namespace kv
