#pragma once

#include <QString>

class QWidget;

namespace kv {

struct Services;

// Start-up: makes sure the catalog exists (creating it empty, after telling the user), then
// shows the first window. Returns that window, or nullptr when the program cannot go on.
QWidget* AppMain(const Services& services);

} // namespace kv
