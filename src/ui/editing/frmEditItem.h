#pragma once

#include "ui/editing/EntryWindow.h"

namespace kv {

// The edit-entry window, opened modal over the main window with the selected entry filled in.
// The row it changes is the one named by the main list's selection at the moment of saving.
class frmEditItem : public EntryWindow
{
    Q_OBJECT

public:
    frmEditItem(const Services& services, MainWindowHost* host, QWidget* parent = nullptr);
    // The opener fills both boxes before showing the window; `text` is the entry's text exactly
    // as stored, and what the user leaves of it is saved back unchanged.
    void setEntry(const QString& name, const QString& text);

    void GetSettingEdit();

private slots:
    void VistaButton1_Click();
    void VistaButton2_Click();

private:
    void Form_Load();
};

} // namespace kv
