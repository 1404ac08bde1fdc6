#include "app/AppMain.h"
#include "core/Cp1251.h"
#include "support/Fakes.h"
#include "support/Typing.h"
#include "ui/about/Pictures.h"
#include "ui/about/frmLogo.h"
#include "ui/about/frmLogo2.h"
#include "ui/about/frmPhoto.h"
#include "ui/kit/Twips.h"
#include "ui/kit/WindowServices.h"
#include "ui/main/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

const QStringList OwnWindows{"frmLogo", "frmLogo2", "frmLogo3", "frmPhoto", "Form1", "frmMain"};

QList<QWidget*> windowsNamed(const QString& name)
{
    QList<QWidget*> found;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->objectName() == name && window->isVisible())
            found << window;
    }
    return found;
}

QWidget* windowNamed(const QString& name)
{
    const QList<QWidget*> found = windowsNamed(name);
    return found.size() == 1 ? found.first() : nullptr;
}

void writeOptions(const TestEnv& env, const QString& lines)
{
    env.writeFile(QStringLiteral("Options.ini"), toCp1251(QStringLiteral("[Main]\r\n") + lines));
}

void leftClick(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

// Clicks where the user would: on whichever control lies at that point of the window.
QWidget* clickAt(QWidget* window, QPoint at)
{
    QWidget* target = window->childAt(at);
    if (!target)
        target = window;
    leftClick(target, target->mapFrom(window, at));
    return target;
}

QRect screenArea()
{
    return QGuiApplication::primaryScreen()->geometry();
}

// A splash whose main window is a counter.
struct Splash
{
    explicit Splash(TestEnv& env)
    {
        window = new frmLogo(env.services, [this] { ++mainShown; });
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }
    ~Splash() { delete window; }

    QTimer* timer(const char* name) const { return window->findChild<QTimer*>(QLatin1String(name)); }
    // Stops the growth timer so the test gives the ticks itself.
    void holdTimer1() const { timer("Timer1")->stop(); }
    void tick(int times) const
    {
        for (int i = 0; i < times; ++i)
            QMetaObject::invokeMethod(window, "Timer1_Timer");
    }

    QPointer<frmLogo> window;
    int mainShown = 0;
};

} // namespace

class TestSplash : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void startUpReadsTheSplashSetting_data();
    void startUpReadsTheSplashSetting();
    void splashStartsEmpty();
    void splashGrowsCentred_data();
    void splashGrowsCentred();
    void splashShowsMainAfterGrowing();
    void clickOnPictureSkipsTheSplash();
    void hiddenSpotOpensLogoAndSplashGoesOn();
    void splashClosedOtherwiseStillShowsMainOnce();
    void splashAppliesWindowSettingsBeforeGrowing();

    void logoWindows();
    void logoWindowTakesIconOnlyWhenClicked();
    void pictures_data();
    void pictures();
    void photoWindow_data();
    void photoWindow();

    void keywordsOpenHiddenWindows_data();
    void keywordsOpenHiddenWindows();
};

void TestSplash::cleanup()
{
    QList<QPointer<QWidget>> open;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        open << window;
    for (const QPointer<QWidget>& window : open) {
        if (window && OwnWindows.contains(window->objectName()))
            delete window;
    }
}

void TestSplash::startUpReadsTheSplashSetting_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("splash");
    QTest::newRow("no setting") << "" << true;
    QTest::newRow("1") << "SplashScreen=1\r\n" << true;
    QTest::newRow("True") << "SplashScreen=True\r\n" << true;
    QTest::newRow("0") << "SplashScreen=0\r\n" << false;
    QTest::newRow("False") << "SplashScreen=False\r\n" << false;
    QTest::newRow("false") << "SplashScreen=false\r\n" << false;
}

void TestSplash::startUpReadsTheSplashSetting()
{
    QFETCH(QString, options);
    QFETCH(bool, splash);
    TestEnv env;
    env.createCatalog();
    writeOptions(env, options);

    QPointer<QWidget> first = AppMain(env.services);
    QVERIFY(first);
    QCOMPARE(first->objectName(), splash ? QStringLiteral("frmLogo") : QStringLiteral("frmMain"));
    QVERIFY(first->isVisible());
    if (splash) {
        // Only the splash exists until it goes away; then the main window is there.
        QVERIFY(windowsNamed("frmMain").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(windowNamed("frmMain"), 5000);
        QTRY_VERIFY(first.isNull());
    }
}

void TestSplash::splashStartsEmpty()
{
    TestEnv env;
    Splash s(env);
    QCOMPARE(s.window->objectName(), QStringLiteral("frmLogo"));
    QCOMPARE(s.window->size(), QSize(0, 0));
    QVERIFY(s.window->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(s.window->windowType(), Qt::SplashScreen); // no taskbar entry
    QVERIFY(!s.window->windowIcon().isNull());

    QTimer* timer1 = s.timer("Timer1");
    QTimer* timer2 = s.timer("Timer2");
    QVERIFY(timer1 && timer2);
    QVERIFY(timer1->isActive());
    QCOMPARE(timer1->interval(), 10);
    QVERIFY(!timer2->isActive());
    QCOMPARE(timer2->interval(), 100);

    auto* image = s.window->findChild<PictureBox*>("Image1");
    auto* label = s.window->findChild<QLabel*>("Label1");
    QVERIFY(image && label);
    QCOMPARE(image->geometry(), QRect(0, 0, 400, 200));
    QCOMPARE(image->pictureSize(), QSize(400, 200));
    QCOMPARE(label->geometry(), twipsRect(1920, 840, 2415, 1455));
    QVERIFY(label->text().isEmpty());
    QVERIFY(!label->autoFillBackground());
}

void TestSplash::splashGrowsCentred_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("widthTwips");
    QTest::addColumn<int>("heightTwips");
    QTest::addColumn<bool>("closing"); // Timer2 running
    QTest::newRow("1") << 1 << 250 << 150 << false;
    QTest::newRow("2") << 2 << 500 << 300 << false;
    QTest::newRow("height full") << 20 << 5000 << 3000 << false;
    QTest::newRow("one short") << 23 << 5750 << 3000 << false;
    QTest::newRow("full") << 24 << 6000 << 3000 << true;
    QTest::newRow("beyond") << 40 << 6000 << 3000 << true;
}

void TestSplash::splashGrowsCentred()
{
    QFETCH(int, ticks);
    QFETCH(int, widthTwips);
    QFETCH(int, heightTwips);
    QFETCH(bool, closing);
    TestEnv env;
    Splash s(env);
    s.holdTimer1();
    s.tick(ticks);

    QCOMPARE(s.window->widthTwips(), widthTwips);
    QCOMPARE(s.window->heightTwips(), heightTwips);
    QCOMPARE(s.window->size(), QSize(px(widthTwips), px(heightTwips)));
    const QPoint offCentre = s.window->geometry().center() - screenArea().center();
    QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
             qPrintable(QStringLiteral("off centre by %1,%2").arg(offCentre.x()).arg(offCentre.y())));
    QCOMPARE(s.timer("Timer2")->isActive(), closing);
    QCOMPARE(s.mainShown, 0);
}

void TestSplash::splashShowsMainAfterGrowing()
{
    TestEnv env;
    QElapsedTimer clock;
    clock.start();
    QSize sizeWhenMainShown;
    qint64 shownAfterMs = -1;
    QPointer<frmLogo> splash = new frmLogo(env.services, [&] {
        sizeWhenMainShown = QSize(splash ? splash->widthTwips() : -1, splash ? splash->heightTwips() : -1);
        shownAfterMs = clock.elapsed();
    });
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();

    // Timer2 is started once: restarted at every growth tick it would never fire.
    QTRY_VERIFY_WITH_TIMEOUT(shownAfterMs >= 0, 5000);
    QCOMPARE(sizeWhenMainShown, QSize(6000, 3000));
    // 24 growth ticks of 10 ms and the 100 ms pause, less the timers' allowed slack.
    QVERIFY2(shownAfterMs >= 300, qPrintable(QString::number(shownAfterMs)));
    QTRY_VERIFY(splash.isNull());
}

void TestSplash::clickOnPictureSkipsTheSplash()
{
    TestEnv env;
    Splash s(env);
    s.holdTimer1();
    s.tick(24);
    // The hidden spot lies over the picture.
    QCOMPARE(s.window->childAt(twipsRect(1920, 840, 2415, 1455).center())->objectName(),
             QStringLiteral("Label1"));
    QWidget* clicked = clickAt(s.window, QPoint(20, 20));
    QCOMPARE(clicked->objectName(), QStringLiteral("Image1"));
    QVERIFY(!s.window->isVisible());
    QTRY_COMPARE(s.mainShown, 1);
    QTRY_VERIFY(s.window.isNull());
    QVERIFY(windowsNamed("frmLogo2").isEmpty());

    // Mid-growth, and a right click does nothing.
    Splash early(env);
    early.holdTimer1();
    early.tick(3);
    QTest::mouseClick(early.window->findChild<QWidget*>("Image1"), Qt::RightButton, {}, QPoint(5, 5));
    QVERIFY(early.window->isVisible());
    leftClick(early.window->findChild<QWidget*>("Image1"), QPoint(5, 5));
    QTRY_COMPARE(early.mainShown, 1);
}

void TestSplash::hiddenSpotOpensLogoAndSplashGoesOn()
{
    TestEnv env;
    Splash s(env);
    // Clicked at once, while the splash is still growing (well before it may close).
    auto* label = s.window->findChild<QLabel*>("Label1");
    leftClick(label, label->rect().center());
    QVERIFY(windowNamed("frmLogo2"));
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.mainShown, 0);

    // The splash goes on and closes as usual; the logo stays.
    QTRY_COMPARE_WITH_TIMEOUT(s.mainShown, 1, 5000);
    QVERIFY(windowNamed("frmLogo2"));
}

void TestSplash::splashClosedOtherwiseStillShowsMainOnce()
{
    TestEnv env;
    Splash s(env);
    s.window->close(); // the window manager's close
    QTRY_COMPARE(s.mainShown, 1);
    QTest::qWait(200);
    QCOMPARE(s.mainShown, 1);
}

void TestSplash::splashAppliesWindowSettingsBeforeGrowing()
{
    TestEnv env;
    writeOptions(env, QStringLiteral("TraspLevel=200\r\nOnTop=1\r\n"));
    Splash s(env);
    s.holdTimer1();
    QCOMPARE(s.window->widthTwips(), 0);
    QCOMPARE(qRound(s.window->windowOpacity() * 255), 200);
    QVERIFY(s.window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void TestSplash::logoWindows()
{
    TestEnv env;
    frmLogo2* logo2 = frmLogo2::Show(env.services);
    QCOMPARE(frmLogo2::Show(env.services), logo2); // one window, brought forward
    QCOMPARE(logo2->objectName(), QStringLiteral("frmLogo2"));
    QCOMPARE(logo2->size(), QSize(px(7095), px(3825)));
    QVERIFY(logo2->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(logo2->windowType(), Qt::Tool);
    QVERIFY(qAbs((logo2->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center())
                     .manhattanLength()) <= 2);

    // Clicked again and again, it opens its second logo once.
    for (int i = 0; i < 3; ++i)
        leftClick(logo2, QPoint(100, 100));
    QCOMPARE(windowsNamed("frmLogo3").size(), 1);
    QPointer<QWidget> logo3 = windowNamed("frmLogo3");
    QCOMPARE(logo3->size(), QSize(px(7125), px(4770)));
    QCOMPARE(logo3->windowType(), Qt::Tool);
    QVERIFY(logo2->isVisible());

    // A click on the second closes both.
    QPointer<QWidget> first = logo2;
    leftClick(logo3, QPoint(100, 100));
    QTRY_VERIFY(first.isNull());
    QTRY_VERIFY(logo3.isNull());
    QVERIFY(!frmLogo2::instance());
    QVERIFY(!frmLogo3::instance());

    // The second alone (its first already gone) closes itself.
    frmLogo3* lone = frmLogo3::Show(env.services);
    QPointer<QWidget> loneGuard = lone;
    leftClick(lone, QPoint(5, 5));
    QTRY_VERIFY(loneGuard.isNull());
}

void TestSplash::logoWindowTakesIconOnlyWhenClicked()
{
    TestEnv env;
    frmLogo2* logo2 = frmLogo2::Show(env.services);
    QVERIFY(logo2->windowIcon().cacheKey() != ProgramIcon().cacheKey());
    leftClick(logo2, QPoint(10, 10));
    QCOMPARE(logo2->windowIcon().cacheKey(), ProgramIcon().cacheKey());
}

void TestSplash::pictures_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QSize>("size");
    QTest::newRow("splash") << "splash.svg" << QSize(400, 200);
    QTest::newRow("first logo") << "logo2.svg" << QSize(475, 257);
    QTest::newRow("second logo") << "logo3.svg" << QSize(474, 317);
    QTest::newRow("photograph") << "hedgehog.svg" << QSize(319, 479);
}

void TestSplash::pictures()
{
    QFETCH(QString, picture);
    QFETCH(QSize, size);
    PictureBox box(picture, nullptr);
    QVERIFY(box.hasPicture());
    QCOMPARE(box.pictureSize(), size);
    QCOMPARE(box.size(), size);

    // Drawn, not blank: a real picture has many colours.
    const QImage image = box.grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    QVERIFY2(colours.size() > 200, qPrintable(QString::number(colours.size())));
}

void TestSplash::photoWindow_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::newRow("the picture") << "picture";
    QTest::newRow("the caption") << "Label1";
}

void TestSplash::photoWindow()
{
    QFETCH(QString, clicked);
    TestEnv env;
    QPointer<frmPhoto> photo = frmPhoto::Show(env.services);
    QCOMPARE(frmPhoto::Show(env.services), photo.data());
    QCOMPARE(photo->objectName(), QStringLiteral("frmPhoto"));
    QCOMPARE(photo->size(), QSize(px(4785), px(7980)));
    QCOMPARE(photo->windowType(), Qt::Tool);
    QVERIFY(photo->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!photo->windowIcon().isNull());
    QCOMPARE(photo->picture()->pictureSize(), QSize(319, 479));

    auto* label = photo->findChild<QLabel*>("Label1");
    QVERIFY(label);
    QCOMPARE(
        label->text(),
        QStringLiteral("Согласно правилам лицензионного соглашения, т.к. запрещается просматривать исходный "
                       "код программы, то этот рисунок никто не сможет увидеть, т.к. нет документированной "
                       "процедуры его вызова."));
    QCOMPARE(label->geometry(), twipsRect(0, 7200, 4815, 855));
    QVERIFY(label->wordWrap());

    if (clicked == QLatin1String("Label1"))
        leftClick(label, QPoint(10, 10));
    else
        clickAt(photo, QPoint(160, 200));
    QTRY_VERIFY(photo.isNull());
}

void TestSplash::keywordsOpenHiddenWindows_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("window");
    QTest::newRow("sharp_kite") << "sharp_kite"
                                << "Form1";
    QTest::newRow("Ukrainian layout") << "ірфкз_лшеу"
                                      << "Form1";
    QTest::newRow("Russian layout") << "ырфкз_лшеу"
                                    << "Form1";
    QTest::newRow("capital first letter") << "Sharp_kite"
                                          << "";
    QTest::newRow("pelk") << "pelk"
                          << "frmLogo2";
    QTest::newRow("PELK") << "PELK"
                          << "";
}

void TestSplash::keywordsOpenHiddenWindows()
{
    QFETCH(QString, typed);
    QFETCH(QString, window);
    TestEnv env;
    env.createCatalog();
    auto main = std::make_unique<frmMain>(env.services);
    main->Form_Load();
    main->show();
    auto* search = main->findChild<QLineEdit*>("txtSearch");

    for (int round = 0; round < 2; ++round) {
        search->clear();
        TypeText(search, typed);
        QCOMPARE(search->text(), typed);
        for (const QString& name : {QStringLiteral("Form1"), QStringLiteral("frmLogo2")})
            QCOMPARE(windowsNamed(name).size(), name == window ? 1 : 0); // completed again: the same one
    }
}

QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
