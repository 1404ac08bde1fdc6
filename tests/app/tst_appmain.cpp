#include "app/AppMain.h"
#include "catalog/Catalog.h"
#include "catalog/CategoryTable.h"
#include "core/Settings.h"
#include "support/Fakes.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace kv;
using namespace kv::test;

namespace {

// Start-up, then the main window: at once, or when the splash has brought it up.
QWidget* startToMain(const TestEnv& env)
{
    QWidget* first = AppMain(env.services);
    if (!first || first->objectName() == QLatin1String("frmMain"))
        return first;
    QWidget* main = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            for (QWidget* window : windows) {
                if (window->objectName() == QLatin1String("frmMain") && window->isVisible())
                    main = window;
            }
            return main != nullptr;
        },
        5000);
    return main;
}

} // namespace

class TestAppMain : public QObject
{
    Q_OBJECT

private slots:
    void firstStartCreatesCatalogAndCountsTheStart();
    void secondStartAsksNothing();
    void catalogThatCannotBeCreatedEndsCleanly();
    void closingTheMainWindowEndsTheProgram();
    void standardButtonsSpeakRussian();
};

void TestAppMain::firstStartCreatesCatalogAndCountsTheStart()
{
    TestEnv env;
    QPointer<QWidget> main = startToMain(env);
    QVERIFY(main);

    QCOMPARE(env.prompts.shown.size(), 1);
    const PromptRecord& box = env.prompts.shown.first();
    QCOMPARE(box.text, QStringLiteral("Главний файл программы не найден!\r"
                                      "       Создан новый, Вы можете загрузить базу с сервера обновлений!"));
    QCOMPARE(box.title, QStringLiteral("Kestrovan"));
    QCOMPARE(box.icon, MsgIcon::Exclamation);
    QCOMPARE(box.buttons, MsgButtons::Ok);

    const Catalog catalog(Catalog::pathIn(env.folder()));
    for (const Category& category : CategoryTable()) {
        const auto names = catalog.listNames(category.table);
        QVERIFY2(names.has_value(), qPrintable(category.table));
        QVERIFY(names->isEmpty());
    }

    QCOMPARE(main->objectName(), QStringLiteral("frmMain"));
    QCOMPARE(main->windowTitle(), QStringLiteral("Kestrovan 5.8"));
    QVERIFY(main->isVisible());
    QCOMPARE(main->findChild<QLabel*>("lblCount")->text(), QStringLiteral("Записей: 0"));
    QCOMPARE(Settings(env.folder()).ReadOption("RunCount"), QStringLiteral("2"));
    delete main;
}

void TestAppMain::secondStartAsksNothing()
{
    TestEnv env;
    delete startToMain(env);
    env.prompts.shown.clear();

    Catalog(Catalog::pathIn(env.folder())).append("Programs", "Opera", "F12");
    QPointer<QWidget> main = startToMain(env);
    QVERIFY(main);
    QVERIFY(env.prompts.shown.isEmpty());
    QCOMPARE(main->findChild<QListView*>("List1")->model()->rowCount(), 1);
    QCOMPARE(Settings(env.folder()).ReadOption("RunCount"), QStringLiteral("3"));
    delete main;
}

void TestAppMain::catalogThatCannotBeCreatedEndsCleanly()
{
    TestEnv env;
    // The program folder lies under a regular file: nothing can be created there, even as root.
    env.writeFile("blocker", "x");
    env.services.programFolder = env.file("blocker");

    QCOMPARE(AppMain(env.services), nullptr);
    QCOMPARE(env.prompts.shown.size(), 2);
    QCOMPARE(env.prompts.shown[1].title, QStringLiteral("Ошибка"));
    QVERIFY(env.prompts.shown[1].text.startsWith(QStringLiteral("Не удалось создать файл базы данных")));
}

void TestAppMain::closingTheMainWindowEndsTheProgram()
{
    TestEnv env;
    env.createCatalog();
    QPointer<QWidget> main = startToMain(env);
    QVERIFY(main);
    main->close();
    QCOMPARE(env.endedWith, QList<int>{0});
    QTRY_VERIFY(main.isNull()); // the window is discarded with its close
}

void TestAppMain::standardButtonsSpeakRussian()
{
    QVERIFY(InstallQtTranslations());
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove('&'), QStringLiteral("Да"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove('&'), QStringLiteral("Нет"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text().remove('&'), QStringLiteral("Отмена"));
}

QTEST_MAIN(TestAppMain)
#include "tst_appmain.moc"
