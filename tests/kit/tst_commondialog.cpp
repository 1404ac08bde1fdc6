#include "support/ScriptedDialogs.h"
#include "ui/kit/clsCommonDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

// Runs `answer` on the first modal window of type T to appear, while a real dialog runs.
template <typename T> class ModalHelper
{
public:
    explicit ModalHelper(std::function<void(T*)> answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
                m_timer.stop();
                m_fired = true;
                m_answer(dialog);
            }
        });
        m_timer.start();
    }
    bool fired() const { return m_fired; }

private:
    std::function<void(T*)> m_answer;
    QTimer m_timer;
    bool m_fired = false;
};

} // namespace

class TestCommonDialog : public QObject
{
    Q_OBJECT

private slots:
    void nameFilters_data();
    void nameFilters();
    void fileDialogRequestAndResult();
    void cancelKeepsTheNames();
    void cancelError();
    void nameBuffer_data();
    void nameBuffer();
    void printerConfirmsOnly();
    void printerDefaultKeepsEveryChoice();
    void colourFontAndHelp();
    void realSaveDialog();
    void realOpenDialog();
    void realPrintDialog();
    void realPrintDialogToFile();
};

void TestCommonDialog::nameFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("nameFilters");
    QTest::newRow("pictures") << "Изображения *.jpg *.gif *.bmp|*.jpg;*.gif;*.bmp|"
                              << QStringList{"Изображения *.jpg *.gif *.bmp (*.jpg *.gif *.bmp)"};
    QTest::newRow("text") << "Текстовый файл *.txt|*.txt|" << QStringList{"Текстовый файл *.txt (*.txt)"};
    QTest::newRow("two types") << "A|*.a|B|*.b;*.c|" << QStringList{"A (*.a)", "B (*.b *.c)"};
    QTest::newRow("no closing bar") << "A|*.a" << QStringList{"A (*.a)"};
    QTest::newRow("description alone") << "A|" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestCommonDialog::nameFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, nameFilters);
    QCOMPARE(clsCommonDialog::NameFilters(filter), nameFilters);
}

void TestCommonDialog::fileDialogRequestAndResult()
{
    ScriptedCommonDialog d;
    auto owner = std::make_unique<QWidget>();
    d.dialog.hWnd = owner.get();
    d.dialog.DialogTitle = "Заголовок";
    d.dialog.Filter = "A|*.a|B|*.b|";
    d.dialog.FilterIndex = 2;
    d.dialog.InitDir = "/tmp";
    d.dialog.DefaultExt = "b";
    d.dialog.FileName = "Игры";
    d.script->fileAnswers.enqueue(QString("/some/folder/Игры"));
    d.dialog.ShowSave();

    const FileDialogCall& call = d.script->fileCalls.first();
    QVERIFY(call.save);
    QCOMPARE(call.request.owner, owner.get());
    QCOMPARE(call.request.title, QString("Заголовок"));
    QCOMPARE(call.request.nameFilters, (QStringList{"A (*.a)", "B (*.b)"}));
    QCOMPARE(call.request.filterIndex, 1);
    QCOMPARE(call.request.initDir, QString("/tmp"));
    QCOMPARE(call.request.defaultExt, QString("b"));
    QCOMPARE(call.request.fileName, QString("Игры"));
    QCOMPARE(d.dialog.APIReturn(), 1);
    QCOMPARE(d.dialog.FileName, QString("/some/folder/Игры"));
    QCOMPARE(d.dialog.FileTitle, QString("Игры"));

    // Every property stays for the next use; an owner that is gone is no owner.
    owner.reset();
    d.script->fileAnswers.enqueue(QString("/x/shot.jpg"));
    d.dialog.ShowOpen();
    const FileDialogCall& open = d.script->fileCalls.last();
    QVERIFY(!open.save);
    QCOMPARE(open.request.owner, nullptr);
    QCOMPARE(open.request.title, QString("Заголовок"));
    QCOMPARE(open.request.fileName, QString("/some/folder/Игры"));
    QCOMPARE(d.dialog.FileTitle, QString("shot.jpg"));
    d.dialog.FilterIndex = 0;
    d.dialog.ShowOpen();
    QCOMPARE(d.script->fileCalls.last().request.filterIndex, 0);
}

void TestCommonDialog::cancelKeepsTheNames()
{
    ScriptedCommonDialog d;
    d.dialog.FileName = "before";
    d.dialog.FileTitle = "title before";
    d.script->fileAnswers.enqueue(QString("/a/b"));
    d.dialog.ShowOpen();
    QCOMPARE(d.dialog.APIReturn(), 1);
    d.dialog.FileName = "Программы";
    d.dialog.ShowSave(); // the queue is empty: cancelled
    QCOMPARE(d.dialog.APIReturn(), 0);
    QCOMPARE(d.dialog.ExtendedError(), 0);
    QCOMPARE(d.dialog.FileName, QString("Программы"));
    QCOMPARE(d.dialog.FileTitle, QString("b"));
}

void TestCommonDialog::cancelError()
{
    ScriptedCommonDialog d;
    d.dialog.CancelError = true;
    const std::function<void()> shows[] = {[&] { d.dialog.ShowOpen(); }, [&] { d.dialog.ShowSave(); },
                                           [&] { d.dialog.ShowPrinter(); }};
    for (const auto& show : shows) {
        try {
            show();
            QFAIL("no error raised");
        } catch (const CommonDialogError& error) {
            QCOMPARE(error.number(), -2147219503);
            QCOMPARE(error.description(), QString("Cancel Pressed"));
        }
        QCOMPARE(d.dialog.APIReturn(), 0);
    }
    d.script->fileAnswers.enqueue(QString("/ok"));
    d.dialog.ShowOpen(); // a confirmation raises nothing
    QCOMPARE(d.dialog.APIReturn(), 1);
}

void TestCommonDialog::nameBuffer_data()
{
    QTest::addColumn<int>("maxFileSize");
    QTest::addColumn<int>("length");
    QTest::newRow("default, 255") << 0 << 255;
    QTest::newRow("default, 256") << 0 << 256;
    QTest::newRow("default, 4000") << 0 << 4000;
    QTest::newRow("negative, 256") << -5 << 256;
    QTest::newRow("10, 10") << 10 << 10;
    QTest::newRow("1000, 1000") << 1000 << 1000;
}

// No chosen path is dropped for its length, whatever the name buffer was set to.
void TestCommonDialog::nameBuffer()
{
    QFETCH(int, maxFileSize);
    QFETCH(int, length);
    ScriptedCommonDialog d;
    d.dialog.MaxFileSize = maxFileSize;
    d.dialog.FileName = "old";
    const QString path = "/" + QString(length - 1, 'n');
    d.script->fileAnswers.enqueue(path);
    d.dialog.ShowOpen();
    QCOMPARE(d.dialog.APIReturn(), 1);
    QCOMPARE(d.dialog.FileName, path);
}

void TestCommonDialog::printerConfirmsOnly()
{
    ScriptedCommonDialog d;
    QPrinter& printer = d.dialog.Printer();
    const int copies = printer.copyCount();
    const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    auto owner = std::make_unique<QWidget>();
    d.dialog.hWnd = owner.get();
    d.script->printAnswers.enqueue(true);
    d.script->printChoice.pdfFile = "/elsewhere/print.pdf";
    d.script->printChoice.copies = copies + 4;
    d.script->printChoice.fromPage = 2;
    d.script->printChoice.toPage = 3;
    d.script->printChoice.orientation =
        orientation == QPageLayout::Portrait ? QPageLayout::Landscape : QPageLayout::Portrait;
    d.dialog.ShowPrinter();
    QCOMPARE(d.dialog.Action(), 5);
    QCOMPARE(d.dialog.APIReturn(), 1);
    QCOMPARE(d.script->printOwners, QList<QWidget*>{owner.get()});
    QCOMPARE(d.dialog.Copies, copies + 4);
    QCOMPARE(d.dialog.FromPage, 2);
    QCOMPARE(d.dialog.ToPage, 3);
    // Without PrinterDefault the dialog edits a printer of its own.
    QVERIFY(d.script->printPrinters.first() != &printer);
    QCOMPARE(&d.dialog.Printer(), &printer);
    QCOMPARE(printer.copyCount(), copies);
    QCOMPARE(printer.pageLayout().orientation(), orientation);
    QVERIFY(printer.outputFileName() != "/elsewhere/print.pdf");

    d.dialog.ShowPrinter(); // cancelled
    QCOMPARE(d.dialog.APIReturn(), 0);
    QCOMPARE(d.dialog.Copies, copies + 4);
}

void TestCommonDialog::printerDefaultKeepsEveryChoice()
{
    ScriptedCommonDialog d;
    d.dialog.PrinterDefault = true;
    d.script->printAnswers.enqueue(true);
    d.script->printChoice.pdfFile = "/chosen/file.pdf";
    d.script->printChoice.copies = 2;
    d.script->printChoice.orientation = QPageLayout::Landscape;
    d.script->printChoice.pageSize = QPageSize(QPageSize::A5);
    d.dialog.ShowPrinter();
    QCOMPARE(d.script->printPrinters, QList<QPrinter*>{&d.dialog.Printer()});
    QCOMPARE(d.dialog.Printer().outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(d.dialog.Printer().outputFileName(), QString("/chosen/file.pdf"));
    QCOMPARE(d.dialog.Printer().copyCount(), 2);
    QCOMPARE(d.dialog.Copies, 2);
    QCOMPARE(d.dialog.Printer().pageLayout().orientation(), QPageLayout::Landscape);
    QCOMPARE(d.dialog.Printer().pageLayout().pageSize().id(), QPageSize::A5);
}

void TestCommonDialog::colourFontAndHelp()
{
    ScriptedCommonDialog d;
    d.dialog.Color = 0x00332211; // blue 0x33, green 0x22, red 0x11
    d.script->colorAnswer = QColor(0xAA, 0xBB, 0xCC);
    d.dialog.ShowColor();
    QCOMPARE(d.script->colorShown, QColor(0x11, 0x22, 0x33));
    QCOMPARE(d.dialog.Color, 0x00CCBBAA);
    QCOMPARE(d.dialog.Action(), 3);

    d.dialog.FontName = "DejaVu Sans";
    d.dialog.FontSize = 14;
    d.dialog.FontItalic = true;
    QFont chosen("DejaVu Serif", 9);
    chosen.setBold(true);
    chosen.setUnderline(true);
    d.script->fontAnswer = chosen;
    d.dialog.ShowFont();
    QCOMPARE(d.script->fontShown.family(), QString("DejaVu Sans"));
    QCOMPARE(d.script->fontShown.pointSize(), 14);
    QVERIFY(d.script->fontShown.italic());
    QCOMPARE(d.dialog.FontName, QString("DejaVu Serif"));
    QCOMPARE(d.dialog.FontSize, 9);
    QVERIFY(d.dialog.FontBold && d.dialog.FontUnderline && !d.dialog.FontItalic && !d.dialog.FontStrikethru);
    QCOMPARE(d.dialog.Flags & 0x40, 0x40);
    QCOMPARE(d.dialog.Action(), 4);

    d.script->fontAnswer.reset();
    d.dialog.ShowFont();
    QCOMPARE(d.dialog.APIReturn(), 0);
    QCOMPARE(d.dialog.FontName, QString("DejaVu Serif"));

    d.dialog.HelpFile = "/no/such/help.chm";
    d.dialog.ShowHelp();
    QCOMPARE(d.dialog.Action(), 6);
    QCOMPARE(d.dialog.APIReturn(), 0);
    QCOMPARE(d.dialog.ExtendedError(), 2);
}

void TestCommonDialog::realSaveDialog()
{
    QTemporaryDir dir;
    clsCommonDialog dialog;
    QWidget owner;
    owner.show();
    dialog.hWnd = &owner;
    dialog.InitDir = dir.path();
    dialog.FileName = "Игры";
    dialog.Filter = "Текстовый файл *.txt|*.txt|";
    dialog.DialogTitle = "Сохранение списка";

    QStringList seen;
    ModalHelper<QFileDialog> helper([&](QFileDialog* shown) {
        seen << shown->windowTitle() << shown->nameFilters()
             << shown->findChild<QLineEdit*>("fileNameEdit")->text();
        seen << (shown->parentWidget() == &owner ? "owned" : "not owned");
        seen << (shown->testOption(QFileDialog::DontConfirmOverwrite) ? "no prompt" : "prompt");
        static_cast<QDialog*>(shown)->accept();
    });
    dialog.ShowSave();
    QVERIFY(helper.fired());
    QCOMPARE(seen, (QStringList{"Сохранение списка", "Текстовый файл *.txt (*.txt)", "Игры", "owned",
                                "no prompt"}));
    QCOMPARE(dialog.APIReturn(), 1);
    QCOMPARE(dialog.FileName, dir.filePath("Игры"));
    QCOMPARE(dialog.FileTitle, QString("Игры"));

    ModalHelper<QFileDialog> cancel([](QFileDialog* shown) { shown->reject(); });
    dialog.FileName = "Разное";
    dialog.ShowSave();
    QVERIFY(cancel.fired());
    QCOMPARE(dialog.APIReturn(), 0);
    QCOMPARE(dialog.FileName, QString("Разное"));

    // A path of any length is taken as it was chosen.
    QString folder = dir.path();
    while (folder.size() < 300)
        folder += "/" + QString(60, 'd');
    QVERIFY(QDir().mkpath(folder));
    const QString longPath = folder + "/Игры";
    ModalHelper<QFileDialog> typed([&](QFileDialog* shown) {
        shown->findChild<QLineEdit*>("fileNameEdit")->setText(longPath);
        static_cast<QDialog*>(shown)->accept();
    });
    dialog.ShowSave();
    QVERIFY(typed.fired());
    QCOMPARE(dialog.APIReturn(), 1);
    QCOMPARE(dialog.FileName, longPath);
    QCOMPARE(dialog.FileTitle, QString("Игры"));
}

void TestCommonDialog::realOpenDialog()
{
    QTemporaryDir dir;
    QFile picture(dir.filePath("shot.jpg"));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    clsCommonDialog dialog;
    dialog.InitDir = dir.path();
    dialog.Filter = "Изображения *.jpg *.gif *.bmp|*.jpg;*.gif;*.bmp|";
    QString shownFilter;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    ModalHelper<QFileDialog> helper([&](QFileDialog* shown) {
        shownFilter = shown->selectedNameFilter();
        mode = shown->fileMode();
        // Typed as a user would: selectFile() leaves the name box alone once it has the focus,
        // which a slow machine gives it before this runs.
        shown->findChild<QLineEdit*>("fileNameEdit")->setText("shot.jpg");
        static_cast<QDialog*>(shown)->accept();
    });
    dialog.ShowOpen();
    QVERIFY(helper.fired());
    // One file type, shown by its description alone.
    QCOMPARE(shownFilter, QString("Изображения *.jpg *.gif *.bmp"));
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QCOMPARE(dialog.APIReturn(), 1);
    QCOMPARE(dialog.FileName, dir.filePath("shot.jpg"));
    QCOMPARE(dialog.FileTitle, QString("shot.jpg"));
}

void TestCommonDialog::realPrintDialog()
{
    clsCommonDialog dialog;
    QPrinter& printer = dialog.Printer();
    const int copies = printer.copyCount();
    ModalHelper<QPrintDialog> helper([](QPrintDialog* shown) {
        if (auto* copiesBox = shown->findChild<QSpinBox*>("copies"))
            copiesBox->setValue(5);
        static_cast<QDialog*>(shown)->accept();
    });
    dialog.ShowPrinter();
    QVERIFY(helper.fired());
    QCOMPARE(dialog.APIReturn(), 1);
    QCOMPARE(dialog.Copies, 5);
    QCOMPARE(printer.copyCount(), copies); // the program's printer as it was

    ModalHelper<QPrintDialog> cancel([](QPrintDialog* shown) { shown->reject(); });
    dialog.ShowPrinter();
    QVERIFY(cancel.fired());
    QCOMPARE(dialog.APIReturn(), 0);
}

// With no printer installed the dialog offers a PDF file in the home folder, and confirming its
// defaults leaves the program's printer writing exactly there.
void TestCommonDialog::realPrintDialogToFile()
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
    clsCommonDialog dialog;
    dialog.PrinterDefault = true;
    ModalHelper<QPrintDialog> helper([](QPrintDialog* shown) {
        // Where a printer is installed, the user picks the file as the last entry.
        if (!QPrinterInfo::availablePrinterNames().isEmpty()) {
            auto* printers = shown->findChild<QComboBox*>("printers");
            printers->setCurrentIndex(printers->count() - 1);
        }
        QTest::mouseClick(shown->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    dialog.ShowPrinter();
    QVERIFY(helper.fired());
    QCOMPARE(dialog.APIReturn(), 1);
    QCOMPARE(dialog.Printer().outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(dialog.Printer().outputFileName(), home.filePath("print.pdf"));
}

QTEST_MAIN(TestCommonDialog)
#include "tst_commondialog.moc"
