#include "ui/files/EntryPrint.h"

#include "ui/kit/Prompts.h"
#include "ui/kit/Services.h"
#include "ui/kit/clsCommonDialog.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextLayout>

namespace kv {

namespace {

// The error the printer services report, as the runtime numbered it.
constexpr int PrinterErrorNumber = 482;

PrintError printerError(const QString& description)
{
    return PrintError{PrinterErrorNumber, description};
}

// Lays out lines on pages, top to bottom, starting a new page when the next line does not fit.
class PageWriter
{
public:
    PageWriter(QPrinter& printer, QPainter& painter) : m_printer(printer), m_painter(painter) {}

    // One paragraph of the text (no line breaks in it), wrapped at the page width.
    bool paragraph(const QString& text, const QFont& font)
    {
        QTextLayout layout(text, font, &m_printer);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Tab stops every eight characters, given in pixels of a 96 dpi screen as the layout wants.
        option.setTabStopDistance(8 * QFontMetricsF(font, &m_printer).horizontalAdvance(QLatin1Char(' ')) *
                                  96 / m_printer.logicalDpiX());
        layout.setTextOption(option);
        const qreal width = m_printer.width();
        const qreal height = m_printer.height();

        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();

        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (m_y > 0 && m_y + line.height() > height) {
                if (!m_printer.newPage())
                    return false;
                m_y = 0;
            }
            line.draw(&m_painter, QPointF(0, m_y - line.y()));
            m_y += line.height();
        }
        return true;
    }

private:
    QPrinter& m_printer;
    QPainter& m_painter;
    qreal m_y = 0;
};

} // namespace

QFont PrinterFont()
{
    QFont font(QStringLiteral("Courier"));
    if (!QFontDatabase::hasFamily(font.family())) {
        // Courier's metric twin, then whatever fixed face the desktop names.
        if (QFontDatabase::hasFamily(QStringLiteral("Liberation Mono")))
            font = QFont(QStringLiteral("Liberation Mono"));
        else
            font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(12);
    font.setBold(false);
    return font;
}

std::optional<PrintError> PrintEntry(QPrinter& printer, const QString& name, const QString& text)
{
    // Without any printer the toolkit falls back to a PDF writer that has no file to write.
    if (!printer.isValid() ||
        (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()))
        return printerError(QStringLiteral("Принтер не установлен"));
    QPainter painter;
    if (!painter.begin(&printer))
        return printerError(QStringLiteral("Принтер недоступен или не может начать печать"));

    PageWriter pages(printer, painter);
    QFont font = PrinterFont();
    font.setBold(true);
    bool written = pages.paragraph(name, font);
    font.setBold(false);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineBreak);
    for (qsizetype i = 0; written && i < lines.size(); ++i)
        written = pages.paragraph(lines[i], font);

    if (!painter.end() || !written || printer.printerState() == QPrinter::Error)
        return printerError(QStringLiteral("Принтер сообщил об ошибке, документ не напечатан"));
    return std::nullopt;
}

void PrintItem(const Services& services, QWidget* owner, const QString& name, const QString& text)
{
    clsCommonDialog* dialog = services.commonDialog;
    if (!dialog)
        return;
    std::optional<PrintError> error;
    try {
        dialog->ShowPrinter();
        if (dialog->APIReturn() == 0)
            return;
        error = PrintEntry(dialog->Printer(), name, text);
    } catch (const CommonDialogError& raised) {
        if (raised.number() == clsCommonDialog::CancelPressed)
            return;
        error = PrintError{raised.number(), raised.description()};
    }
    if (error)
        services.prompts->MsgBox(owner,
                                 QStringLiteral("Произошла ошибка при печати!") + u'\n' +
                                     QString::number(error->number) + QStringLiteral("; ") +
                                     error->description,
                                 MsgButtons::Ok, MsgIcon::None);
}

} // namespace kv
