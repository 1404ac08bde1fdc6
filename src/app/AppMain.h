#pragma once

#include <QString>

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

} // namespace kv
