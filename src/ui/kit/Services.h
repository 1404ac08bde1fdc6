#pragma once

#include "core/Settings.h"

#include <QString>
#include <functional>

namespace kv {

class Prompts;
class Shell;
class Downloader;
class ModulePlayer;
class clsCommonDialog;

// The world outside the program's own windows, built once by AppMain (or by a test) and
// handed to every window.
struct Services
{
    // Where the program keeps its files: the executable's folder, or the user's data folder
    // when that cannot be written (see ChooseProgramFolder).
    QString programFolder;
    // The executable's own folder, which holds Language.ini; empty (as in most tests): the
    // program folder.
    QString executableFolder;
    Prompts* prompts = nullptr;
    Shell* shell = nullptr;
    Downloader* downloader = nullptr;
    ModulePlayer* player = nullptr;          // the credits music
    clsCommonDialog* commonDialog = nullptr; // the open, save and print dialogs
    // Whether the platform can show a translucent window; replaceable in tests.
    std::function<bool()> opacitySupported;
    QString siteRoot;    // "http://<project host>", no trailing slash
    QString partnerHost; // the partner site's bare host
    // Ends the program with the status (the real one leaves the event loop; tests record it).
    std::function<void(int)> endProgram;

    Settings settings() const { return Settings(programFolder, executableFolder); }
};

} // namespace kv
