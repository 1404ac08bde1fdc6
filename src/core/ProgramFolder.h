#pragma once

#include <QString>
#include <functional>

namespace kv {

// Whether a new file can be created in the folder. It is tried, not guessed from permission
// bits: root passes every permission check, and a read-only mount fails despite them.
bool CanWriteInto(const QString& folder);

// A folder under /usr or /opt belongs to the system's packages. The program keeps nothing
// there, even when it runs as root and could.
bool IsSystemFolder(const QString& folder);

// The folder where the program keeps its files (catalog, settings, screenshots, temporary
// files). A copy run from a folder it can write to keeps them beside itself and stays
// portable. An installed copy, or one on a read-only medium, keeps them in the user's data
// folder, which is created when missing. Without a user data folder (no home) the program
// stays in its own folder, and the first failed write says so.
QString ChooseProgramFolder(const QString& executableFolder, const QString& userDataFolder,
                            const std::function<bool(const QString&)>& canWrite = CanWriteInto);

} // namespace kv
