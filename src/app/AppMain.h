#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kv {

struct Services;

// Loads Qt's own Russian translations, so standard buttons read "Да", "Нет", "Отмена".
// Returns false when they are not installed (the buttons then stay in English).
bool InstallQtTranslations();

// Start-up: makes sure the catalog exists (creating it empty, after telling the user), then
// shows the first window: the splash when SplashScreen is on (it brings up the main window
// itself), otherwise the main window. Returns that window, or nullptr when the program
// cannot go on.
QWidget* AppMain(const Services& services);

// SIGTERM, SIGINT and SIGHUP (the desktop session ending, Ctrl+C in a terminal) end the program
// through `end`, from the event loop, as closing the main window does: the windows close and
// nothing is cut off between two steps.
void EndOnTerminationSignals(std::function<void(int status)> end);

} // namespace kv
