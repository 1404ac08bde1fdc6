#pragma once

#include "ui/kit/MainWindowHost.h"
#include "ui/kit/Services.h"

#include <QDialog>

namespace kv {

// The edit-entry window, opened modal over the main window with the selected entry filled in.
class frmEditItem : public QDialog
{
    Q_OBJECT

public:
    frmEditItem(const Services& services, MainWindowHost* host, QWidget* parent = nullptr);
    // The opener fills both boxes before showing the window.
    void setEntry(const QString& name, const QString& text);
};

} // namespace kv
