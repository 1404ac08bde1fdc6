#pragma once

#include "ui/kit/clsCommonDialog.h"

#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QQueue>
#include <functional>

namespace kv::test {

struct FileDialogCall
{
    bool save = false;
    FileDialogRequest request;
};

// What a user changes in a confirmed print dialog; anything left unset stays as the printer had it.
struct PrintChoice
{
    QString pdfFile; // "print to file" at this path
    int copies = 0;
    int fromPage = 0;
    int toPage = 0;
    std::optional<QPageLayout::Orientation> orientation;
    std::optional<QPageSize> pageSize;
};

// The dialogs behind clsCommonDialog, answered from queues (a file dialog with an empty queue is
// cancelled, so is a print dialog) and recorded.
class ScriptedDialogs final : public CommonDialogBackend
{
public:
    std::optional<QString> openFile(const FileDialogRequest& request) override;
    std::optional<QString> saveFile(const FileDialogRequest& request) override;
    bool print(QWidget* owner, QPrinter& printer, PrintDialogValues& values) override;
    std::optional<QColor> color(QWidget* owner, const QColor& initial) override;
    std::optional<QFont> font(QWidget* owner, const QFont& initial) override;
    bool help(QWidget* owner, const QString& helpFile) override;

    QQueue<std::optional<QString>> fileAnswers;
    QList<FileDialogCall> fileCalls;

    QQueue<bool> printAnswers;
    PrintChoice printChoice; // applied to the printer by a confirmed print dialog
    QList<QWidget*> printOwners;
    QList<QPrinter*> printPrinters; // the printer each dialog edited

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
