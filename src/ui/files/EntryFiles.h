#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kv {

struct Services;

// The line both exported files carry: "© Kestrovan " and the project web site's host.
QString CopyrightLine();

// The chosen path with ".txt" added, unless it ends in ".txt" already (any letter case).
QString WithTxtExtension(const QString& path);

// "Не удалось сохранить файл <path>." and the reason on a line of its own.
QString CannotSaveText(const QString& path, const QString& error);

// "Файл <path> уже существует. Заменить его?"
QString ReplaceFileText(const QString& path);

// Asks where to save and saves the entry ("Сохранение пасхалки"). Nothing happens when both the
// name and the text are empty or the user cancels. A file that is there already is replaced only
// when the user says Yes.
void SaveItem(const Services& services, QWidget* owner, const QString& name, const QString& text);
// Asks where to save and saves the list of names shown for the category ("Сохранение списка").
void SaveList(const Services& services, QWidget* owner, const QString& categoryName,
              const QStringList& names);

} // namespace kv
