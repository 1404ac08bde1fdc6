#pragma once

#include <QString>

namespace kv {

// The starter entries come with the program as an update tree of their own, read from disk by
// the update window: "starter" beside the executable (the build and any portable copy of it),
// or the package's data folder "<prefix>/share/kestrovan/starter" when the executable lies in
// "<prefix>/lib/kestrovan". The folder holding kv_upd_new/ProgVer.ini, or empty when neither
// does. Found from the executable's folder only, never from the current one.
QString StarterTreeFolder(const QString& executableFolder);

// Where the update window lists the starter tree: right after the three update servers.
inline constexpr int StarterServerIndex = 3;

} // namespace kv
