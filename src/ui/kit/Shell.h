#pragma once

#include <QString>

class QWidget;

namespace kv {

// What the program asks of the desktop: open a URL, a mailto: address or a folder with its
// default handler, start a command line without waiting, and end processes by image name.
class Shell
{
public:
    virtual ~Shell() = default;
    // showMode is the caller's wish (2 = minimized); desktops may ignore it. The outcome is
    // never looked at.
    virtual void Open(const QString& target, int showMode, QWidget* owner) = 0;
    virtual bool Run(const QString& program, const QStringList& arguments) = 0;
    // Ends every process of the current user whose executable is named `imageName`, without
    // waiting; the outcome is never looked at. A shell that cannot end processes ends none.
    virtual void EndProcesses(const QString& imageName) { Q_UNUSED(imageName) }
};

// QDesktopServices (xdg-open on Linux) and QProcess::startDetached. Processes are ended from
// the /proc process list, never by a program looked up on PATH.
class DesktopShell final : public Shell
{
public:
    void Open(const QString& target, int showMode, QWidget* owner) override;
    bool Run(const QString& program, const QStringList& arguments) override;
    void EndProcesses(const QString& imageName) override;
};

} // namespace kv
