#pragma once

#include "ui/editing/EntryWindow.h"

#include <QStringList>

namespace kv {

// True when `name` duplicates one of `names`: the same text upper-cased, or exactly the
// "!Base64!" marked form of a listed name.
bool ItemExists(const QString& name, const QStringList& names);

// The add-entry window, opened modal over the main window.
class frmAddNewField : public EntryWindow
{
    Q_OBJECT

public:
    frmAddNewField(const Services& services, MainWindowHost* host, QWidget* parent = nullptr);

    void GetSettingAddNew();

private slots:
    void cmdAdd_Click();
    void cmdCancel_Click();

private:
    void Form_Load();
};

} // namespace kv
