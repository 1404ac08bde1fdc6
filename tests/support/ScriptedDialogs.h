#pragma once

#include "ui/kit/clsCommonDialog.h"

#include <QList>
#include <QQueue>
#include <functional>

namespace kv::test {

struct FileDialogCall
{
    bool save = false;
    FileDialogRequest request;
};

// The dialogs behind clsCommonDialog, answered from queues (a file dialog with an empty queue is
// cancelled, so is a print dialog) and recorded.
class ScriptedDialogs final : public CommonDialogBackend
{
public:
    std::optional<QString> openFile(const FileDialogRequest& request) override;
    std::optional<QString> saveFile(const FileDialogRequest& request) override;
    bool print(QWidget* owner, PrintDialogValues& values) override;
    std::optional<QColor> color(QWidget* owner, const QColor& initial) override;
    std::optional<QFont> font(QWidget* owner, const QFont& initial) override;
    bool help(QWidget* owner, const QString& helpFile) override;

    QQueue<std::optional<QString>> fileAnswers;
    QList<FileDialogCall> fileCalls;

    QQueue<bool> printAnswers;
    PrintDialogValues printChoice; // what a confirmed print dialog hands back
    QList<QWidget*> printOwners;

    std::optional<QColor> colorAnswer;
    QColor colorShown;
    std::optional<QFont> fontAnswer;
    QFont fontShown;
    bool helpAnswer = false;

    // Runs inside every dialog, before it answers.
    std::function<void()> onShow;

private:
    std::optional<QString> answerFile(bool save, const FileDialogRequest& request);
};

// A clsCommonDialog on a script, with the script at hand.
struct ScriptedCommonDialog
{
    ScriptedCommonDialog();
    ScriptedDialogs* script;
    clsCommonDialog dialog;
};

} // namespace kv::test
