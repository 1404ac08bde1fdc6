#include "ui/kit/Shell.h"

#include "ui/kit/Processes.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace kv {

namespace {

// Only these schemes are handed over as addresses; any other text is a local path, so a
// stored or downloaded text cannot start an arbitrary URL handler.
bool isOpenableUrl(const QUrl& url)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("mailto"), QStringLiteral("file")};
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

} // namespace

// showMode is not passed on: on a Linux desktop the handler (browser, mail program, file
// manager) decides how its window appears.
void DesktopShell::Open(const QString& target, int showMode, QWidget* owner)
{
    Q_UNUSED(showMode)
    Q_UNUSED(owner)
    if (target.isEmpty())
        return;
    const QUrl url(target);
    if (isOpenableUrl(url))
        QDesktopServices::openUrl(url);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()));
}

bool DesktopShell::Run(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

// A name typed by the user never reaches another program: whatever is called taskkill on PATH
// is not ours to trust with it.
void DesktopShell::EndProcesses(const QString& imageName)
{
    KillProcessesByImageName(imageName);
}

} // namespace kv
