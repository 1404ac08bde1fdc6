#include "core/Cp1251.h"
#include "core/Settings.h"
#include "support/Controls.h"
#include "support/Fakes.h"
#include "ui/kit/Twips.h"
#include "ui/kit/VistaButton.h"
#include "ui/main/frmMain.h"
#include "ui/options/frmOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

// The main window loaded over a catalog, and the Options window opened from its button.
struct Fixture
{
    explicit Fixture(const QByteArray& options = {}, bool opacity = true, const QByteArray& languageIni = {},
                     bool openNow = true)
    {
        env.opacity = opacity;
        env.createCatalog();
        if (!options.isEmpty())
            env.writeFile(QStringLiteral("Options.ini"), "[Main]\r\n" + options);
        if (!languageIni.isEmpty())
            env.writeFile(QStringLiteral("Language.ini"), languageIni);
        main = std::make_unique<frmMain>(env.services);
        main->Form_Load();
        main->show();
        if (openNow)
            open();
    }

    void open()
    {
        auto* button = main->findChild<VistaButton*>("cmdConfig");
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        options = main->findChild<frmOptions*>();
        QVERIFY(options);
    }

    template <typename T> T* get(const char* name) const { return kv::test::NamedControl<T>(options, name); }
    QString option(const char* key) const { return Settings(env.folder()).ReadOption(QLatin1String(key)); }
    bool hasOption(const char* key) const
    {
        return Settings(env.folder()).ReadOption(QLatin1String(key), QStringLiteral("<none>")) !=
               QLatin1String("<none>");
    }
    QScrollBar* scroll() const { return get<QScrollBar>("HScroll1"); }
    QLineEdit* text1() const { return get<QLineEdit>("Text1"); }
    QCheckBox* box(const char* name) const { return get<QCheckBox>(name); }
    void clickBox(const char* name) const
    {
        QCheckBox* check = box(name);
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    }
    void typeLevel(const QString& typed) const
    {
        text1()->clear();
        text1()->setFocus();
        QTest::keyClicks(text1(), typed);
    }
    QLabel* mainCounter() const { return main->findChild<QLabel*>("Label1", Qt::FindDirectChildrenOnly); }

    TestEnv env;
    std::unique_ptr<frmMain> main;
    QPointer<frmOptions> options;
};

const QByteArray LanguageIni = toCp1251(u"[Баклуша]\r\nCaption=Ловушка\r\nCaption_frmOptions=Подкрутка\r\n"
                                        u"frmOptions_Ontop=Всегда сверху\r\nConfig=Подкрутить\r\n");

} // namespace

class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    void designAndDefaults();
    void storedBoxes_data();
    void storedBoxes();
    void storedLevel_data();
    void storedLevel();
    void draggingReachesBothWindows();
    void typedLevel_data();
    void typedLevel();
    void withoutWindowOpacity_data();
    void withoutWindowOpacity();
    void onTopForBothWindows();
    void runCounter();
    void splashAndHiddenBoxes();
    void languageRow_data();
    void languageRow();
    void choosingALanguage();
    void okCloses();
};

void TestOptions::designAndDefaults()
{
    Fixture f;
    frmOptions& options = *f.options;
    QVERIFY(options.isVisible());
    QCOMPARE(options.windowModality(), Qt::ApplicationModal);
    QCOMPARE(options.parentWidget(), f.main.get());
    QCOMPARE(options.windowTitle(), QStringLiteral("Настройка программы"));
    QCOMPARE(options.size(), QSize(px(5310), px(2325)));
    QCOMPARE(options.minimumSize(), options.maximumSize());

    QCOMPARE(f.get<QLabel>("Label1")->text(), QStringLiteral("Уровень прозрачности (125-255):"));
    QCOMPARE(f.box("chkRunsCount")->text(), QStringLiteral("Показывать счётчик запусков"));
    QCOMPARE(f.box("chkSplash")->text(), QStringLiteral("Показывать заставку"));
    QCOMPARE(f.box("chkOnTop")->text(), QStringLiteral("Поверх всех окон"));
    QCOMPARE(f.get<QLabel>("Label2")->text(), QStringLiteral("Язык"));
    QCOMPARE(f.box("Check1")->text(), QStringLiteral("Убрать рекламу при запуске."));
    QCOMPARE(f.box("Taskkill_c")->text(), QStringLiteral("Выход через taskkill (если вылетает ошибка)"));
    QCOMPARE(f.get<VistaButton>("VistaButton3")->Caption(), QStringLiteral("OK"));
    QComboBox* combo = f.get<QComboBox>("Combo1");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("Русский"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Русский_баклуша"));
    QCOMPARE(f.scroll()->minimum(), 125);
    QCOMPARE(f.scroll()->maximum(), 255);
    QCOMPARE(f.scroll()->singleStep(), 1);

    for (const char* hidden : {"Label2", "Combo1", "Check1", "Taskkill_c"})
        QVERIFY2(!f.get<QWidget>(hidden)->isVisible(), hidden);

    // With nothing stored: the defaults, and the two boxes that start ticked write their keys.
    QCOMPARE(f.scroll()->value(), 255);
    QCOMPARE(f.text1()->text(), QStringLiteral("255"));
    QCOMPARE(f.option("TraspLevel"), QStringLiteral("255"));
    QVERIFY(f.box("chkSplash")->isChecked());
    QCOMPARE(f.option("SplashScreen"), QStringLiteral("1"));
    QVERIFY(f.box("chkRunsCount")->isChecked());
    QCOMPARE(f.option("ShowRun"), QStringLiteral("1"));
    QVERIFY(!f.box("chkOnTop")->isChecked());
    QVERIFY(!f.hasOption("OnTop"));
    QVERIFY(!f.box("Check1")->isChecked() && !f.box("Taskkill_c")->isChecked());
    QVERIFY(!f.hasOption("adds") && !f.hasOption("taskkill"));
    QCOMPARE(combo->currentText(), QStringLiteral("Русский"));
    QVERIFY(!f.hasOption("Lang"));
    QVERIFY(f.env.prompts.shown.isEmpty());
}

void TestOptions::storedBoxes_data()
{
    // A stored value, the box it sets, whether the box is then ticked, and the value afterwards.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("after");

    QTest::newRow("splash 0") << QByteArray("SplashScreen=0") << "chkSplash" << false << "SplashScreen"
                              << "0";
    QTest::newRow("splash True") << QByteArray("SplashScreen=True") << "chkSplash" << false << "SplashScreen"
                                 << "True";
    QTest::newRow("splash 2") << QByteArray("SplashScreen=2") << "chkSplash" << true << "SplashScreen"
                              << "1";
    QTest::newRow("splash -1") << QByteArray("SplashScreen=-1") << "chkSplash" << false << "SplashScreen"
                               << "-1";
    QTest::newRow("splash 0.7") << QByteArray("SplashScreen=0.7") << "chkSplash" << true << "SplashScreen"
                                << "1";
    QTest::newRow("show run 0") << QByteArray("ShowRun=0") << "chkRunsCount" << false << "ShowRun"
                                << "0";
    QTest::newRow("on top 1") << QByteArray("OnTop=1") << "chkOnTop" << true << "OnTop"
                              << "1";
    QTest::newRow("on top 7") << QByteArray("OnTop=7") << "chkOnTop" << true << "OnTop"
                              << "1";
    QTest::newRow("on top True") << QByteArray("OnTop=True") << "chkOnTop" << false << "OnTop"
                                 << "True";
    QTest::newRow("taskkill 1") << QByteArray("taskkill=1") << "Taskkill_c" << true << "taskkill"
                                << "1";
    QTest::newRow("taskkill 0") << QByteArray("taskkill=0") << "Taskkill_c" << false << "taskkill"
                                << "0";
    QTest::newRow("taskkill 2") << QByteArray("taskkill=2") << "Taskkill_c" << false << "taskkill"
                                << "2";
    QTest::newRow("adds 1") << QByteArray("adds=1") << "Check1" << true << "adds"
                            << "1";
    QTest::newRow("adds True") << QByteArray("adds=True") << "Check1" << false << "adds"
                               << "True";
}

void TestOptions::storedBoxes()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, box);
    QFETCH(bool, ticked);
    QFETCH(QString, key);
    QFETCH(QString, after);
    Fixture f(stored + "\r\n");
    QCOMPARE(f.box(box.toLatin1().constData())->isChecked(), ticked);
    QCOMPARE(f.option(key.toLatin1().constData()), after);
    if (box == QLatin1String("chkOnTop")) {
        QCOMPARE(f.options->windowFlags().testFlag(Qt::WindowStaysOnTopHint), ticked || after == "True");
        QCOMPARE(f.main->windowFlags().testFlag(Qt::WindowStaysOnTopHint), ticked || after == "True");
    }
}

void TestOptions::storedLevel_data()
{
    // TraspLevel as stored; the scroll bar, the text box and the stored value afterwards.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("scroll");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");

    QTest::newRow("missing") << QByteArray() << 255 << "255"
                             << "255";
    QTest::newRow("180") << QByteArray("TraspLevel=180") << 180 << "180"
                         << "180";
    QTest::newRow("125") << QByteArray("TraspLevel=125") << 125 << "125"
                         << "125";
    QTest::newRow("200.5") << QByteArray("TraspLevel=200.5") << 200 << "200.5"
                           << "200";
    QTest::newRow("300") << QByteArray("TraspLevel=300") << 255 << "255"
                         << "255";
    QTest::newRow("99999") << QByteArray("TraspLevel=99999") << 255 << "255"
                           << "255";
    QTest::newRow("100") << QByteArray("TraspLevel=100") << 125 << "125"
                         << "100";
    QTest::newRow("-5") << QByteArray("TraspLevel=-5") << 125 << "125"
                        << "-5";
    QTest::newRow("not a number") << QByteArray("TraspLevel=abc") << 125 << "125"
                                  << "abc";
}

void TestOptions::storedLevel()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, scroll);
    QFETCH(QString, text);
    QFETCH(QString, after);
    Fixture f(stored.isEmpty() ? QByteArray() : stored + "\r\n");
    QCOMPARE(f.scroll()->value(), scroll);
    QCOMPARE(f.text1()->text(), text);
    QCOMPARE(f.option("TraspLevel"), after);
    QVERIFY(f.scroll()->isEnabled());
    QVERIFY(f.text1()->isEnabled());
    const double shown = qBound(125, ReadInteger(after), 255) / 255.0;
    QCOMPARE(f.options->windowOpacity(), shown);
}

void TestOptions::draggingReachesBothWindows()
{
    Fixture f;
    f.scroll()->setSliderDown(true);
    f.scroll()->setSliderPosition(180); // as the thumb is dragged
    QCOMPARE(f.text1()->text(), QStringLiteral("180"));
    QCOMPARE(f.option("TraspLevel"), QStringLiteral("180"));
    QCOMPARE(f.options->windowOpacity(), 180 / 255.0);
    QCOMPARE(f.main->windowOpacity(), 180 / 255.0);
    f.scroll()->setSliderDown(false);

    // A step of the arrow keys moves by one.
    f.scroll()->setFocus();
    QTest::keyClick(f.scroll(), Qt::Key_Left);
    QCOMPARE(f.scroll()->value(), 179);
    QCOMPARE(f.option("TraspLevel"), QStringLiteral("179"));
    QCOMPARE(f.main->windowOpacity(), 179 / 255.0);
}

void TestOptions::typedLevel_data()
{
    // Characters typed one by one into an emptied box: the scroll bar after each.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("scroll");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");

    QTest::newRow("2, 20, 200") << "200" << QList<int>{255, 255, 200} << "200"
                                << "200";
    QTest::newRow("300") << "300" << QList<int>{255, 255, 255} << "255"
                         << "300";
    QTest::newRow("a word") << "abc" << QList<int>{255, 255, 255} << "255"
                            << "abc";
    QTest::newRow("150 and a letter") << "150x" << QList<int>{255, 255, 150, 150} << "150"
                                      << "150x";
    QTest::newRow("a fraction") << "130.6" << QList<int>{255, 255, 130, 130, 131} << "131"
                                << "131";
}

void TestOptions::typedLevel()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, scroll);
    QFETCH(QString, stored);
    QFETCH(QString, text);
    Fixture f;
    f.text1()->clear();
    f.text1()->setFocus();
    for (int i = 0; i < typed.size(); ++i) {
        QTest::keyClicks(f.text1(), typed.mid(i, 1));
        QCOMPARE(f.scroll()->value(), scroll[i]);
    }
    QCOMPARE(f.option("TraspLevel"), stored);
    QCOMPARE(f.text1()->text(), text);
    QVERIFY(f.env.prompts.shown.isEmpty());
}

void TestOptions::withoutWindowOpacity_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("180") << QByteArray("TraspLevel=180\r\n") << false;
    QTest::newRow("125") << QByteArray("TraspLevel=125\r\n") << true;
}

void TestOptions::withoutWindowOpacity()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, enabled);
    Fixture f(stored, false);
    // Nothing to adjust where windows cannot be translucent: the level is still stored.
    QCOMPARE(f.scroll()->isEnabled(), enabled);
    QCOMPARE(f.text1()->isEnabled(), enabled);
    QCOMPARE(f.options->windowOpacity(), 1.0);
    QCOMPARE(f.main->windowOpacity(), 1.0);
    QVERIFY(f.hasOption("TraspLevel"));
    if (enabled) {
        f.scroll()->setValue(140);
        QCOMPARE(f.option("TraspLevel"), QStringLiteral("140"));
        QVERIFY(!f.scroll()->isEnabled() && !f.text1()->isEnabled());
    }
    QVERIFY(f.env.prompts.shown.isEmpty());
}

void TestOptions::onTopForBothWindows()
{
    Fixture f;
    auto* mainBox = kv::test::NamedControl<QCheckBox>(f.main.get(), "chkOnTop");
    QVERIFY(mainBox != f.box("chkOnTop"));
    const WId mainId = f.main->winId();
    const WId optionsId = f.options->winId();

    f.clickBox("chkOnTop");
    QCOMPARE(f.option("OnTop"), QStringLiteral("1"));
    QVERIFY(f.options->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(f.main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(f.options->isVisible() && f.main->isVisible());
    QVERIFY(mainBox->isChecked());

    f.clickBox("chkOnTop");
    QCOMPARE(f.option("OnTop"), QStringLiteral("0"));
    QVERIFY(!f.options->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!f.main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(f.options->isVisible() && f.main->isVisible());
    QVERIFY(!mainBox->isChecked());
    // Neither window was made anew on the way.
    QCOMPARE(f.main->winId(), mainId);
    QCOMPARE(f.options->winId(), optionsId);

    // And the other way round: the main window's box, then the Options window opened again.
    f.options->close();
    QTRY_VERIFY(f.options.isNull());
    QTest::mouseClick(mainBox, Qt::LeftButton, {}, QPoint(6, mainBox->height() / 2));
    QCOMPARE(f.option("OnTop"), QStringLiteral("1"));
    f.open();
    QVERIFY(f.box("chkOnTop")->isChecked());
    QVERIFY(mainBox->isChecked());
    f.clickBox("chkOnTop");
    QVERIFY(!mainBox->isChecked());
    QVERIFY(!f.main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(f.main->winId(), mainId);
}

void TestOptions::runCounter()
{
    Fixture f("ShowRun=0\r\nRunCount=41\r\n");
    QVERIFY(f.mainCounter()->isHidden());
    QVERIFY(!f.box("chkRunsCount")->isChecked());

    f.clickBox("chkRunsCount");
    QCOMPARE(f.option("ShowRun"), QStringLiteral("1"));
    QVERIFY(f.mainCounter()->isVisible());
    f.clickBox("chkRunsCount");
    QCOMPARE(f.option("ShowRun"), QStringLiteral("0"));
    QVERIFY(f.mainCounter()->isHidden());
    QCOMPARE(f.option("RunCount"), QStringLiteral("42")); // the count is the main window's
}

void TestOptions::splashAndHiddenBoxes()
{
    Fixture f;
    f.clickBox("chkSplash");
    QCOMPARE(f.option("SplashScreen"), QStringLiteral("0"));
    f.clickBox("chkSplash");
    QCOMPARE(f.option("SplashScreen"), QStringLiteral("1"));

    // The never-shown boxes keep their keys in step with their own state.
    f.box("Check1")->setChecked(true);
    QCOMPARE(f.option("adds"), QStringLiteral("1"));
    f.box("Check1")->setChecked(false);
    QCOMPARE(f.option("adds"), QStringLiteral("0"));
    f.box("Taskkill_c")->setChecked(true);
    QCOMPARE(f.option("taskkill"), QStringLiteral("1"));
    f.box("Taskkill_c")->setChecked(false);
    QCOMPARE(f.option("taskkill"), QStringLiteral("0"));
}

void TestOptions::languageRow_data()
{
    // Lang as stored when the window opens; the row, the item shown, the boxes and Lang afterwards.
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("after");

    const QStringList invalid{QStringLiteral("Invalid language. Trying to correct error.")};
    QTest::newRow("missing") << QByteArray() << false << 0 << QStringList() << "<none>";
    QTest::newRow("Russian") << toCp1251(u"Lang=Русский") << false << 0 << QStringList() << "Русский";
    QTest::newRow("slang") << toCp1251(u"Lang=баклуша") << true << 1 << QStringList() << "баклуша";
    QTest::newRow("other") << QByteArray("Lang=English") << false << -1 << invalid << "Русский";
    QTest::newRow("capital letter") << toCp1251(u"Lang=Баклуша") << false << -1 << invalid << "Русский";
}

void TestOptions::languageRow()
{
    QFETCH(QByteArray, lang);
    QFETCH(bool, shown);
    QFETCH(int, selected);
    QFETCH(QStringList, messages);
    QFETCH(QString, after);
    Fixture f({}, true, LanguageIni, false);
    f.env.writeFile(QStringLiteral("Options.ini"), "[Main]\r\n" + lang + "\r\n");
    f.open();
    QCOMPARE(f.get<QComboBox>("Combo1")->isVisible(), shown);
    QCOMPARE(f.get<QLabel>("Label2")->isVisible(), shown);
    QCOMPARE(f.get<QComboBox>("Combo1")->currentIndex(), selected);
    QCOMPARE(f.env.prompts.texts(), messages);
    QCOMPARE(f.hasOption("Lang") ? f.option("Lang") : QStringLiteral("<none>"), after);
}

void TestOptions::choosingALanguage()
{
    Fixture f(toCp1251(u"Lang=баклуша\r\n"), true, LanguageIni);
    QComboBox* combo = f.get<QComboBox>("Combo1");
    QVERIFY(combo->isVisible());
    QCOMPARE(combo->currentText(), QStringLiteral("Русский_баклуша"));
    QCOMPARE(f.options->windowTitle(), QStringLiteral("Подкрутка"));
    QCOMPARE(f.box("chkOnTop")->text(), QStringLiteral("Всегда сверху"));
    QCOMPARE(f.box("chkSplash")->text(), QString()); // a key the file lacks
    QCOMPARE(f.box("chkRunsCount")->text(), QString());
    QCOMPARE(f.main->windowTitle(), QStringLiteral("Ловушка")); // the pass reaches the open main window

    // Back to Russian: stored at once, but the open windows keep their slang texts.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Up);
    QCOMPARE(combo->currentText(), QStringLiteral("Русский"));
    QCOMPARE(f.option("Lang"), QStringLiteral("Русский"));
    QCOMPARE(f.options->windowTitle(), QStringLiteral("Подкрутка"));
    QCOMPARE(f.main->findChild<VistaButton*>("cmdConfig")->Caption(), QStringLiteral("Подкрутить"));

    // And to the slang again: every open window takes its texts while the Options window is open.
    f.main->setWindowTitle(QStringLiteral("Kestrovan 5.8"));
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), QStringLiteral("Русский_баклуша"));
    QCOMPARE(f.option("Lang"), QStringLiteral("баклуша"));
    QCOMPARE(f.main->windowTitle(), QStringLiteral("Ловушка"));
    QVERIFY(f.env.prompts.shown.isEmpty());
}

void TestOptions::okCloses()
{
    Fixture f("TraspLevel=200\r\n");
    const QByteArray stored = f.env.readFile(QStringLiteral("Options.ini"));
    auto* ok = f.get<VistaButton>("VistaButton3");
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    QTRY_VERIFY(f.options.isNull());
    QCOMPARE(f.env.readFile(QStringLiteral("Options.ini")), stored);
    QCOMPARE(f.main->windowOpacity(), 200 / 255.0);
}

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
