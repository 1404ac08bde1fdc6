#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>

class QPrinter;

namespace kv {

// What the open and save dialogs are asked to show. The filter is already split into the
// toolkit's name filters ("Description (*.a *.b)").
struct FileDialogRequest
{
    QWidget* owner = nullptr;
    QString title;
    QStringList nameFilters;
    int filterIndex = 0; // index into nameFilters
    QString initDir;
    QString fileName;
    QString defaultExt;
    qint32 flags = 0;
};

// What the print dialog starts from (0: the printer's own); out: the page limits it had.
struct PrintDialogValues
{
    qint32 copies = 0;
    qint32 fromPage = 0;
    qint32 toPage = 0;
    qint32 minPage = 0;
    qint32 maxPage = 0;
};

// The platform's dialogs behind clsCommonDialog: real windows in the program, a script in tests.
class CommonDialogBackend
{
public:
    virtual ~CommonDialogBackend() = default;
    // The chosen path, or nullopt when the user cancelled.
    virtual std::optional<QString> openFile(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> saveFile(const FileDialogRequest& request) = 0;
    // The dialog edits `printer`. True when the user confirmed: `printer` then is what was chosen
    // (a printer, or a PDF file and its path) with the copies, the range and the page set-up.
    virtual bool print(QWidget* owner, QPrinter& printer, PrintDialogValues& values) = 0;
    virtual std::optional<QColor> color(QWidget* owner, const QColor& initial) = 0;
    virtual std::optional<QFont> font(QWidget* owner, const QFont& initial) = 0;
    // Opens a help file; true when a viewer took it.
    virtual bool help(QWidget* owner, const QString& helpFile) = 0;
};

// QFileDialog, QPrintDialog, QColorDialog, QFontDialog, each modal to its owner.
class QtCommonDialogBackend final : public CommonDialogBackend
{
public:
    std::optional<QString> openFile(const FileDialogRequest& request) override;
    std::optional<QString> saveFile(const FileDialogRequest& request) override;
    bool print(QWidget* owner, QPrinter& printer, PrintDialogValues& values) override;
    std::optional<QColor> color(QWidget* owner, const QColor& initial) override;
    std::optional<QFont> font(QWidget* owner, const QFont& initial) override;
    bool help(QWidget* owner, const QString& helpFile) override;
};

// The error a Show... call raises for a cancelled dialog when CancelError is set.
class CommonDialogError : public std::exception
{
public:
    CommonDialogError(qint32 number, QString description)
        : m_number(number), m_description(std::move(description)), m_what(m_description.toUtf8())
    {
    }
    qint32 number() const { return m_number; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    qint32 m_number;
    QString m_description;
    QByteArray m_what;
};

// The program's one object for the open, save and print dialogs (and the colour, font and help
// dialogs no window uses). Callers set the properties, call one Show... method and read the
// results from the properties; every property keeps its value from one use to the next.
class clsCommonDialog
{
public:
    static constexpr qint32 CancelPressed = -2147219503; // 0x800407D1
    static constexpr qint32 OFN_OVERWRITEPROMPT = 0x2;
    static constexpr qint32 CF_INITTOLOGFONTSTRUCT = 0x40;

    // Without a backend the real dialogs are shown.
    explicit clsCommonDialog(std::unique_ptr<CommonDialogBackend> backend = {});
    ~clsCommonDialog();
    clsCommonDialog(const clsCommonDialog&) = delete;
    clsCommonDialog& operator=(const clsCommonDialog&) = delete;

    void ShowOpen();
    void ShowSave();
    void ShowPrinter();
    void ShowColor();
    void ShowFont();
    void ShowHelp();

    // 1 when the user confirmed the last dialog, 0 when it was cancelled or failed.
    qint32 APIReturn() const { return m_apiReturn; }
    qint32 ExtendedError() const { return m_extendedError; }
    // The number of the last colour (3), font (4), print (5) or help (6) dialog.
    qint16 Action() const { return m_action; }

    // The program's printer object: the system's default printer with its defaults, made on
    // first use. With PrinterDefault set, ShowPrinter lets the dialog edit this very object, so
    // it keeps everything chosen there; otherwise the dialog edits a printer of its own and
    // this one stays as it was.
    QPrinter& Printer();
    // Puts another printer in its place (tests print into a PDF file).
    void setPrinter(std::unique_ptr<QPrinter> printer);

    // Turns "Description|pattern;pattern|..." into the toolkit's name filters.
    static QStringList NameFilters(const QString& filter);

    // Owner of the dialogs; a window that is gone leaves the dialogs without owner.
    QPointer<QWidget> hWnd;
    QString DialogTitle;
    QString Filter;
    QString FileName;
    QString FileTitle;
    qint16 FilterIndex = 0;
    QString InitDir;
    QString DefaultExt;
    qint32 Flags = 0;
    qint32 MaxFileSize = 0; // kept for callers; no path is refused for its length
    bool CancelError = false;

    qint32 Copies = 0;
    qint32 FromPage = 0;
    qint32 ToPage = 0;
    qint32 Min = 0;
    qint32 Max = 0;
    bool PrinterDefault = false;

    qint32 Color = 0; // 0x00BBGGRR
    QString FontName;
    qint32 FontSize = 0;
    bool FontBold = false;
    bool FontItalic = false;
    bool FontUnderline = false;
    bool FontStrikethru = false;

    QString HelpFile;
    QString HelpKey;
    QString HelpContext;
    qint32 HelpCommand = 0;

private:
    void showFileDialog(bool save);
    void cancelled();
    FileDialogRequest fileRequest() const;

    std::unique_ptr<CommonDialogBackend> m_backend;
    std::unique_ptr<QPrinter> m_printer;
    qint32 m_apiReturn = 0;
    qint32 m_extendedError = 0;
    qint16 m_action = 0;
};

} // namespace kv
