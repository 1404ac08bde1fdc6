#include "ui/files/ScreenShots.h"

#include "core/FileNames.h"
#include "core/Version.h"
#include "core/WholeFile.h"
#include "ui/files/EntryFiles.h"
#include "ui/files/frmScreen.h"
#include "ui/files/frmSelectScreenShot.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/Services.h"
#include "ui/kit/clsCommonDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace kv {

namespace {

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

QString ScreenShotFolder(const QString& programFolder)
{
    return programFolder + QStringLiteral("/ScreenShots/");
}

QStringList ListScreenShots(const QString& programFolder, const QString& entryName)
{
    const QString prefix = ClearFileName(entryName);
    QStringList names;
    const QStringList files =
        QDir(ScreenShotFolder(programFolder)).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& file : files) {
        if (file.startsWith(prefix))
            names << file;
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

QString CleanSuffix(const QString& suffix)
{
    QString cleaned = ClearFileName(suffix);
    cleaned.remove(QChar(0));
    return cleaned;
}

QImage LoadPicture(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    // The extension says little: a stored name keeps only the last three letters of the original.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

QString NotAPictureText(const QString& path)
{
    return QStringLiteral("Файл ") + QDir::toNativeSeparators(path) +
           QStringLiteral(" не удалось открыть как изображение (JPEG, GIF, PNG или BMP).");
}

bool AddScreenShot(const Services& services, QWidget* owner, const QString& entryName)
{
    clsCommonDialog* dialog = services.commonDialog;
    if (!dialog)
        return false;
    dialog->DialogTitle = QStringLiteral("Добавление скриншота для записи ") + entryName;
    dialog->Filter = QStringLiteral("Изображения *.jpg *.gif *.bmp *.png|*.jpg;*.gif;*.bmp;*.png|");
    dialog->hWnd = owner;
    try {
        dialog->ShowOpen();
    } catch (const CommonDialogError&) {
        return false;
    }
    if (dialog->APIReturn() == 0)
        return false;
    const QString source = dialog->FileName;

    const std::optional<QByteArray> picture = LoadPicture(source).isNull() ? std::nullopt : readFile(source);
    if (!picture) {
        services.prompts->MsgBox(owner, NotAPictureText(source), MsgButtons::Ok, MsgIcon::Exclamation);
        return false;
    }

    const QString folder = ScreenShotFolder(services.programFolder);
    const QString base = folder + ClearFileName(entryName);
    const QString ext = ClearFileName(QFileInfo(source).fileName().right(3));
    QString target = base + QLatin1Char('.') + ext;
    if (FileExists(target)) {
        const std::optional<QString> answer = services.prompts->InputBox(
            owner, QStringLiteral("Пожалуйста введите префикс скриншота"), AppTitle(), QString());
        const QString suffix = answer ? CleanSuffix(*answer) : QString();
        if (suffix.isEmpty())
            return false;
        target = base + QLatin1Char('_') + suffix + QLatin1Char('.') + ext;
    }

    QDir().mkpath(folder);
    QString error;
    if (!WriteFileWhole(target, *picture, &error)) {
        services.prompts->MsgBox(owner, CannotSaveText(target, error), MsgButtons::Ok, MsgIcon::Exclamation);
        return false;
    }
    return true;
}

void ViewScreenShot(const Services& services, QWidget* owner, const QString& entryName)
{
    const QStringList files = ListScreenShots(services.programFolder, entryName);
    if (files.isEmpty())
        return;
    if (files.size() == 1)
        frmScreen::open(services, owner, entryName, ScreenShotFolder(services.programFolder) + files.first());
    else
        frmSelectScreenShot::open(services, owner, entryName);
}

} // namespace kv
