#pragma once

#include "ui/kit/MainWindowHost.h"
#include "ui/kit/Services.h"

#include <QDialog>

namespace kv {

// The add-entry window, opened modal over the main window.
class frmAddNewField : public QDialog
{
    Q_OBJECT

public:
    frmAddNewField(const Services& services, MainWindowHost* host, QWidget* parent = nullptr);
};

} // namespace kv
