#pragma once

#include <QString>

class QWidget;

namespace kv {

// What the program asks of the desktop: open a URL, a mailto: address or a folder with its
// default handler, and start a command line without waiting.
class Shell
{
public:
    virtual ~Shell() = default;
    // showMode is the caller's wish (2 = minimized); desktops may ignore it. The outcome is
    // never looked at.
    virtual void Open(const QString& target, int showMode, QWidget* owner) = 0;
    virtual bool Run(const QString& program, const QStringList& arguments) = 0;
};

// QDesktopServices (xdg-open on Linux) and QProcess::startDetached.
class DesktopShell final : public Shell
{
public:
    void Open(const QString& target, int showMode, QWidget* owner) override;
    bool Run(const QString& program, const QStringList& arguments) override;
};

} // namespace kv
