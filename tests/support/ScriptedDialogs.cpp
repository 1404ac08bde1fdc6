#include "support/ScriptedDialogs.h"

#include <QPrinter>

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

bool ScriptedDialogs::print(QWidget* owner, QPrinter& printer, PrintDialogValues&)
{
    printOwners.append(owner);
    printPrinters.append(&printer);
    if (onShow)
        onShow();
    if (printAnswers.isEmpty() || !printAnswers.dequeue())
        return false;
    if (!printChoice.pdfFile.isEmpty()) {
        printer.setPrinterName(QString());
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printChoice.pdfFile);
    }
    if (printChoice.copies > 0)
        printer.setCopyCount(printChoice.copies);
    if (printChoice.fromPage > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(printChoice.fromPage, printChoice.toPage);
    }
    if (printChoice.orientation)
        printer.setPageOrientation(*printChoice.orientation);
    if (printChoice.pageSize)
        printer.setPageSize(*printChoice.pageSize);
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
