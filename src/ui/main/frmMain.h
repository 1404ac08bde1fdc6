#pragma once

#include "ui/kit/MainWindowHost.h"
#include "ui/kit/Services.h"

#include <QWidget>

namespace kv {

// The main window. Construction builds the controls (designer state); Form_Load runs the load
// steps; whoever shows the window calls Form_Load first.
class frmMain : public QWidget, public MainWindowHost
{
    Q_OBJECT

public:
    explicit frmMain(const Services& services, QWidget* parent = nullptr);
    void Form_Load();
};

} // namespace kv
