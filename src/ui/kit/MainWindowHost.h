#pragma once

#include <QString>

namespace kv {

struct StoredRow;

// What the other windows need of the main window. The main window implements it; windows
// opened from it get a pointer and know nothing else of it.
class MainWindowHost
{
public:
    virtual ~MainWindowHost() = default;
    virtual QString CurrentTable() const = 0;
    // The names shown in the main list, in list order.
    virtual QStringList listedNames() const = 0;
    virtual QString selectedName() const = 0;
    // The text shown for the selected entry, exactly as the catalog holds it (with any change the
    // user typed into the box).
    virtual QString SelectedEntryText() const = 0;
    // Adds a name to the sorted list without reloading.
    virtual void addListedName(const QString& name) = 0;
    // Selects the first item equal to `name`; the selection shows the entry.
    virtual void selectName(const QString& name) = 0;
    virtual void setCountText(const QString& text) = 0;
    virtual void LoadDB() = 0;
    // An entry was edited: the row as it was and as it is now (for taking the edit back).
    virtual void entryEdited(const StoredRow& before, const StoredRow& after)
    {
        (void)before;
        (void)after;
    }
};

} // namespace kv
