#include "ui/files/EntryFiles.h"

#include "core/Cp1251.h"
#include "core/WholeFile.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/Services.h"
#include "ui/kit/clsCommonDialog.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

namespace {

const QString CRLF = QStringLiteral("\r\n");

QString listHeader(const QStringList& names)
{
    return QStringLiteral("Записей : ") + QString::number(names.size()) + CRLF + CopyrightLine() + CRLF;
}

QString entryContent(const QString& name, const QString& text)
{
    return name + CRLF + text + CRLF + CRLF + CopyrightLine() + CRLF;
}

QString listContent(const QStringList& names)
{
    QString content = listHeader(names) + CRLF + CRLF;
    for (const QString& name : names)
        content += name + CRLF;
    return content + CRLF + CRLF + listHeader(names);
}

// The save dialog with the settings both commands share; the chosen path, or nothing.
std::optional<QString> askSavePath(const Services& services, QWidget* owner, const QString& title,
                                   const QString& suggestedName)
{
    clsCommonDialog* dialog = services.commonDialog;
    if (!dialog)
        return std::nullopt;
    dialog->hWnd = owner;
    dialog->FileName = suggestedName;
    dialog->Filter = QStringLiteral("Текстовый файл *.txt|*.txt|");
    dialog->DialogTitle = title;
    dialog->Flags &= ~clsCommonDialog::OFN_OVERWRITEPROMPT;
    try {
        dialog->ShowSave();
    } catch (const CommonDialogError&) {
        return std::nullopt;
    }
    if (dialog->APIReturn() == 0)
        return std::nullopt;
    // We ask, not the dialog: it would ask about the name before ".txt" is added.
    const QString path = WithTxtExtension(dialog->FileName);
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isDir() &&
        services.prompts->MsgBox(owner, ReplaceFileText(path), MsgButtons::YesNo, MsgIcon::Question) !=
            MsgAnswer::Yes)
        return std::nullopt;
    return path;
}

void writeExport(const Services& services, QWidget* owner, const QString& path, const QString& content)
{
    QString error;
    if (!WriteFileWhole(path, toCp1251(content), &error)) {
        services.prompts->MsgBox(owner, CannotSaveText(path, error), MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    if (fromCp1251(toCp1251(content)) != content)
        services.prompts->MsgBox(owner,
                                 QStringLiteral("Файл сохранён в кодировке Windows-1251. Символы, которых в "
                                                "ней нет, записаны как «?»."),
                                 MsgButtons::Ok, MsgIcon::Information);
}

} // namespace

QString CopyrightLine()
{
    return QStringLiteral("© Kestrovan " KESTROVAN_SITE_HOST);
}

QString CannotSaveText(const QString& path, const QString& error)
{
    return QStringLiteral("Не удалось сохранить файл ") + QDir::toNativeSeparators(path) + QLatin1Char('.') +
           (error.isEmpty() ? QString() : u'\n' + error);
}

QString ReplaceFileText(const QString& path)
{
    return QStringLiteral("Файл ") + QDir::toNativeSeparators(path) +
           QStringLiteral(" уже существует. Заменить его?");
}

QString WithTxtExtension(const QString& path)
{
    if (path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return path;
    return path + QStringLiteral(".txt");
}

void SaveItem(const Services& services, QWidget* owner, const QString& name, const QString& text)
{
    if (name.isEmpty() && text.isEmpty())
        return;
    const std::optional<QString> path =
        askSavePath(services, owner, QStringLiteral("Сохранение пасхалки"), name);
    if (path)
        writeExport(services, owner, *path, entryContent(name, text));
}

void SaveList(const Services& services, QWidget* owner, const QString& categoryName, const QStringList& names)
{
    const std::optional<QString> path =
        askSavePath(services, owner, QStringLiteral("Сохранение списка"), categoryName);
    if (path)
        writeExport(services, owner, *path, listContent(names));
}

} // namespace kv
