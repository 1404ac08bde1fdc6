#include "support/ScriptedDialogs.h"

namespace kv::test {

std::optional<QString> ScriptedDialogs::answerFile(bool save, const FileDialogRequest& request)
{
    fileCalls.append({save, request});
    if (onShow)
        onShow();
    return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.dequeue();
}

std::optional<QString> ScriptedDialogs::openFile(const FileDialogRequest& request)
{
    return answerFile(false, request);
}

std::optional<QString> ScriptedDialogs::saveFile(const FileDialogRequest& request)
{
    return answerFile(true, request);
}

bool ScriptedDialogs::print(QWidget* owner, PrintDialogValues& values)
{
    printOwners.append(owner);
    if (onShow)
        onShow();
    if (printAnswers.isEmpty() || !printAnswers.dequeue())
        return false;
    values = printChoice;
    return true;
}

std::optional<QColor> ScriptedDialogs::color(QWidget*, const QColor& initial)
{
    colorShown = initial;
    return colorAnswer;
}

std::optional<QFont> ScriptedDialogs::font(QWidget*, const QFont& initial)
{
    fontShown = initial;
    return fontAnswer;
}

bool ScriptedDialogs::help(QWidget*, const QString&)
{
    return helpAnswer;
}

ScriptedCommonDialog::ScriptedCommonDialog()
    : script(new ScriptedDialogs), dialog(std::unique_ptr<CommonDialogBackend>(script))
{
}

} // namespace kv::test
