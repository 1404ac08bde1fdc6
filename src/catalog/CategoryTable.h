#pragma once

#include <QString>
#include <array>

namespace kv {

struct Category
{
    QString table;    // the SQL table name: Games, MobileGames, ...
    QString display;  // the name in the category selector and the move menu
    QString moveMenu; // objectName of the move-menu item of the main window
    QString moveWord; // the category word of the move confirmation
};

// The nine categories in canonical order (the order of creation and of the update walk).
const std::array<Category, 9>& CategoryTable();

// The category whose table name is exactly `table`, or nullptr.
const Category* CategoryByTable(const QString& table);
// The category whose display name is exactly `display`, or nullptr.
const Category* CategoryByDisplay(const QString& display);

} // namespace kv
