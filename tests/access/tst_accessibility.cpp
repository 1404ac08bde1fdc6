#include "catalog/Catalog.h"
#include "support/Controls.h"
#include "support/Fakes.h"
#include "ui/about/frmAbout.h"
#include "ui/find/frmFind.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/VistaButton.h"
#include "ui/main/frmMain.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

const QString Press = QAccessibleActionInterface::pressAction();

// Every accessible object of a window, as a screen reader walks them: from the window down
// through the children each one reports.
QList<QAccessibleInterface*> walk(QWidget* window)
{
    QList<QAccessibleInterface*> found;
    QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(window)};
    while (!pending.isEmpty()) {
        QAccessibleInterface* node = pending.takeFirst();
        if (!node)
            continue;
        found << node;
        for (int i = 0; i < node->childCount(); ++i)
            pending << node->child(i);
    }
    return found;
}

// The interface the walk found for a control; a control the walk never reaches fails the test.
QAccessibleInterface* reached(QWidget* window, const char* name)
{
    for (QAccessibleInterface* node : walk(window)) {
        if (node->object() && node->object()->objectName() == QLatin1String(name))
            return node;
    }
    qFatal("the walk does not reach %s", name);
}

bool canPress(QAccessibleInterface* node)
{
    return node->actionInterface() && node->actionInterface()->actionNames().contains(Press);
}

void press(QWidget* window, const char* name)
{
    QAccessibleInterface* node = reached(window, name);
    QVERIFY2(canPress(node), name);
    node->actionInterface()->doAction(Press);
}

void fillPrograms(const TestEnv& env, const QStringList& names)
{
    const Catalog catalog(Catalog::pathIn(env.folder()));
    for (const QString& name : names)
        QVERIFY(catalog.append(QStringLiteral("Programs"), name, QStringLiteral("Текст: ") + name).ok());
}

struct Fixture
{
    Fixture()
    {
        env.createCatalog();
        fillPrograms(env, {QStringLiteral("Alpha"), QStringLiteral("Beta")});
        QDir(env.folder()).mkdir(QStringLiteral("ScreenShots"));
        for (const char* file : {"Alpha.jpg", "Alpha 2.jpg"})
            env.writeFile(QStringLiteral("ScreenShots/") + QLatin1String(file), "not a picture");
        main = std::make_unique<frmMain>(env.services);
        main->Form_Load();
        main->show();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
    }
    template <typename T> T* get(const char* name) const { return NamedControl<T>(main.get(), name); }
    void selectFirst() const
    {
        QListView* list = get<QListView>("List1");
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
    }
    // The window of that name the main window opened, once it shows.
    QWidget* opened(const QString& name) const
    {
        QWidget* found = nullptr;
        const auto find = [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == name && window->isVisible())
                    found = window;
            }
            return found != nullptr;
        };
        if (!QTest::qWaitFor(find))
            qWarning("no window %s", qPrintable(name));
        return found;
    }

    TestEnv env;
    std::unique_ptr<frmMain> main;
};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    // As the program's start does.
    void initTestCase()
    {
        InstallAccessibleInterfaces();
        ReturnActivationToOwners();
    }
    void mainWindowToAScreenReader();
    void everyControlHasAName_data();
    void everyControlHasAName();
    void tabLeavesTheTextBoxUnchanged();
    void tabOrderOfTheMainWindow();
    void listMenuFromTheKeyboard_data();
    void listMenuFromTheKeyboard();
    void aboutLinksFromTheKeyboard();
    void aboutLinksToAScreenReader();
};

void TestAccessibility::mainWindowToAScreenReader()
{
    Fixture f;
    const struct
    {
        const char* name;
        const char* caption;
    } buttons[] = {{"Print_cmd", "Печать"},
                   {"cmdViewScreen", "Скриншот"},
                   {"cmdAddItem", "Добавить запись"},
                   {"EditButton", "Редактировать"},
                   {"DeleteButton", "Удалить запись"},
                   {"VistaButton3", "Компактно"},
                   {"cmdConfig", "Конфигурация"},
                   {"cmdUpdate", "Обновить базу"},
                   {"cmdAbout", "О программе..."}};
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(f.main.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), f.main->windowTitle());
    for (const auto& button : buttons) {
        QAccessibleInterface* node = reached(f.main.get(), button.name);
        QCOMPARE(node->role(), QAccessible::Button);
        QCOMPARE(node->text(QAccessible::Name), QString::fromUtf8(button.caption));
        QVERIFY(canPress(node));
        QVERIFY(node->state().focusable);
    }
    // Commands that need an entry say they are unavailable until one is selected.
    QVERIFY(reached(f.main.get(), "EditButton")->state().disabled);
    f.selectFirst();
    QVERIFY(!reached(f.main.get(), "EditButton")->state().disabled);

    const struct
    {
        const char* name;
        QAccessible::Role role;
        const char* label;
    } controls[] = {{"txtSearch", QAccessible::EditableText, "Поисковая строка"},
                    {"List1", QAccessible::List, "Записи раздела"},
                    {"Combo1", QAccessible::ComboBox, "Программы"},
                    {"txtText", QAccessible::EditableText, "Текст записи"},
                    {"chkOnTop", QAccessible::CheckBox, "Поверх окон"}};
    for (const auto& control : controls) {
        QAccessibleInterface* node = reached(f.main.get(), control.name);
        QCOMPARE(node->role(), control.role);
        QCOMPARE(node->text(QAccessible::Name), QString::fromUtf8(control.label));
    }
    // A selector is named by its choice; what it chooses is its description.
    QCOMPARE(reached(f.main.get(), "Combo1")->text(QAccessible::Description), QStringLiteral("Раздел"));
    // The entries are the list's items, named by their titles.
    QAccessibleInterface* list = reached(f.main.get(), "List1");
    QStringList items;
    for (int i = 0; i < list->childCount(); ++i)
        items << list->child(i)->text(QAccessible::Name);
    QCOMPARE(items, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));

    // A reader's press does what a click does.
    press(f.main.get(), "cmdConfig");
    QVERIFY(f.opened(QStringLiteral("frmOptions")));
}

void TestAccessibility::everyControlHasAName_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("named"); // controls with no text of their own: "name=what is said"
    QTest::addRow("main") << "frmMain" << QStringList{};
    QTest::addRow("options") << "frmOptions"
                             << QStringList{"HScroll1=Уровень прозрачности (125-255):",
                                            "Text1=Уровень прозрачности, число"};
    QTest::addRow("update") << "frmUpdate" << QStringList{"ProgressBar1=Ход обновления"};
    QTest::addRow("about") << "frmAbout"
                           << QStringList{"imgWeb=Сайт программы в интернете", "lblMail=Почта",
                                          "lblSendEgg=Прислать пасхалку", "imgLogo=Логотип Kestrovan"};
    QTest::addRow("add") << "frmAddNewField" << QStringList{"Text1=Название:", "txtText=Данные:"};
    QTest::addRow("edit") << "frmEditItem" << QStringList{"txtText=Текст записи"};
    QTest::addRow("find") << "frmFind"
                          << QStringList{"txtFind=Слова для поиска", "lstFound=Найденные записи"};
    QTest::addRow("screenshots") << "frmSelectScreenShot" << QStringList{"File1=Скриншоты записи"};
}

// Every control Tab can reach is named, and every button and link can be pressed.
void TestAccessibility::everyControlHasAName()
{
    QFETCH(QString, window);
    QFETCH(QStringList, named);
    Fixture f;
    QWidget* shown = f.main.get();
    const QMap<QString, const char*> openers{{QStringLiteral("frmOptions"), "cmdConfig"},
                                             {QStringLiteral("frmUpdate"), "cmdUpdate"},
                                             {QStringLiteral("frmAbout"), "cmdAbout"},
                                             {QStringLiteral("frmAddNewField"), "cmdAddItem"},
                                             {QStringLiteral("frmEditItem"), "EditButton"},
                                             {QStringLiteral("frmSelectScreenShot"), "cmdViewScreen"}};
    if (window == QLatin1String("frmFind")) {
        f.main->FindAnywhere();
        shown = f.opened(window);
    } else if (openers.contains(window)) {
        f.selectFirst();
        press(f.main.get(), openers[window]);
        shown = f.opened(window);
    }
    QVERIFY(shown);

    int stops = 0;
    for (QAccessibleInterface* node : walk(shown)) {
        auto* widget = qobject_cast<QWidget*>(node->object());
        if (!widget || widget == shown || !widget->isVisibleTo(shown))
            continue;
        const QString what = widget->objectName() + QLatin1Char(' ') + widget->metaObject()->className();
        if (widget->focusPolicy() & Qt::TabFocus) {
            ++stops;
            QVERIFY2(!node->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(what));
        }
        if (node->role() == QAccessible::Button || node->role() == QAccessible::Link)
            QVERIFY2(canPress(node), qPrintable(what));
    }
    QVERIFY(stops >= 2);

    for (const QString& pair : std::as_const(named)) {
        const QString control = pair.section(QLatin1Char('='), 0, 0);
        QAccessibleInterface* node = reached(shown, qPrintable(control));
        QCOMPARE(node->text(QAccessible::Name), pair.section(QLatin1Char('='), 1));
    }
}

void TestAccessibility::tabLeavesTheTextBoxUnchanged()
{
    Fixture f;
    f.selectFirst();
    auto* text = f.get<QPlainTextEdit>("txtText");
    const QString before = f.main->SelectedEntryText();
    QCOMPARE(before, QStringLiteral("Текст: Alpha"));
    text->setFocus();
    text->moveCursor(QTextCursor::Start);

    QTest::keyClick(text, Qt::Key_Tab);
    QVERIFY(!text->hasFocus());
    QCOMPARE(text->toPlainText(), before);
    QCOMPARE(f.main->SelectedEntryText(), before);
    QVERIFY(!text->document()->isUndoAvailable());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(text->hasFocus());
    QTest::keyClick(text, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(f.get<QComboBox>("Combo1")->hasFocus());
    QCOMPARE(f.main->SelectedEntryText(), before);
}

void TestAccessibility::tabOrderOfTheMainWindow()
{
    Fixture f;
    f.selectFirst();
    f.get<QWidget>("txtSearch")->setFocus();
    QStringList order;
    for (int i = 0; i < 20 && order.value(order.size() - 1) != QLatin1String("txtSearch"); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    // The screenshot command is there, as the entry has screenshots; Дополнительно is hidden.
    QCOMPARE(order, (QStringList{"List1", "Combo1", "txtText", "Print_cmd", "cmdViewScreen", "cmdAddItem",
                                 "EditButton", "DeleteButton", "VistaButton3", "cmdConfig", "cmdUpdate",
                                 "cmdAbout", "chkOnTop", "txtSearch"}));

    // In the compact layout the commands' column is gone and Дополнительно follows the text.
    f.get<VistaButton>("VistaButton3")->click();
    f.get<QWidget>("txtText")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("FullButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!f.main->isCompact());
}

void TestAccessibility::listMenuFromTheKeyboard_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addRow("menu key") << Qt::Key_Menu << Qt::KeyboardModifiers();
    QTest::addRow("Shift+F10") << Qt::Key_F10 << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

void TestAccessibility::listMenuFromTheKeyboard()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    Fixture f;
    auto* list = f.get<QListView>("List1");
    auto* menu = f.get<QMenu>("lstMenu");
    list->setFocus();

    // Nothing selected: no menu.
    QTest::keyClick(list, key, modifiers);
    QVERIFY(!menu->isVisible());

    f.selectFirst();
    QTest::keyClick(list, key, modifiers);
    QTRY_VERIFY(menu->isVisible());
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QCOMPARE(menu->pos(), list->viewport()->mapToGlobal(row.bottomLeft()));
    menu->close();
}

void TestAccessibility::aboutLinksFromTheKeyboard()
{
    Fixture f;
    f.get<VistaButton>("cmdAbout")->setFocus();
    QTest::keyClick(f.get<VistaButton>("cmdAbout"), Qt::Key_Return);
    auto* about = qobject_cast<frmAbout*>(f.opened(QStringLiteral("frmAbout")));
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowActive(about));
    QTRY_COMPARE(QApplication::focusWidget(), NamedControl<QWidget>(about, "VistaButton1"));

    // Tab goes through every link; Enter or Space opens what a click opens.
    const struct
    {
        const char* name;
        Qt::Key key;
        QString opens;
    } links[] = {{"lblSendEgg", Qt::Key_Return, about->sendEggAddress()},
                 {"lblCopyright", Qt::Key_Space, about->siteAddress()},
                 {"imgWeb", Qt::Key_Enter, about->siteAddress()},
                 {"imgMail", Qt::Key_Return, about->mailAddress()},
                 {"imgICQ", Qt::Key_Space, QString()},
                 {"imgForum", Qt::Key_Return, about->forumAddress()},
                 {"lblReklama", Qt::Key_Return, about->blogAddress()}};
    for (const auto& link : links) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        QCOMPARE(focused->objectName(), QLatin1String(link.name));
        // The focus shows as a dotted frame over the link.
        QWidget* mark = nullptr;
        for (QWidget* child : focused->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            mark = child->isVisible() ? child : mark;
        QVERIFY(mark);
        QCOMPARE(mark->geometry(), focused->rect());

        const qsizetype before = f.env.shell.opened.size();
        QTest::keyClick(focused, link.key);
        if (link.opens.isEmpty()) {
            QCOMPARE(f.env.shell.opened.size(), before);
            QCOMPARE(QApplication::clipboard()->text(), frmAbout::IcqText());
        } else {
            QCOMPARE(f.env.shell.opened.size(), before + 1);
            QCOMPARE(f.env.shell.opened.last().target, link.opens);
        }
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("VistaButton1"));
    // A click does not leave a focus frame behind.
    QCOMPARE(NamedControl<QLabel>(about, "lblWeb")->focusPolicy(), Qt::NoFocus);
    QCOMPARE(NamedControl<QLabel>(about, "imgWeb")->focusPolicy(), Qt::TabFocus);

    // Esc closes the window, and the keyboard is back in the main window where it was.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!about->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), f.main.get());
    QCOMPARE(QApplication::focusWidget(), f.get<QWidget>("cmdAbout"));
}

void TestAccessibility::aboutLinksToAScreenReader()
{
    Fixture f;
    press(f.main.get(), "cmdAbout");
    auto* about = qobject_cast<frmAbout*>(f.opened(QStringLiteral("frmAbout")));
    QVERIFY(about);

    const struct
    {
        const char* name;
        const char* said;
        QString opens;
    } links[] = {{"imgWeb", "Сайт программы в интернете", about->siteAddress()},
                 {"lblWeb", "Сайт", about->siteAddress()},
                 {"imgMail", "Написать письмо автору", about->mailAddress()},
                 {"lblForum", "Форум", about->forumAddress()},
                 {"lblCopyright", "© 2004-2010 Скорлупа Софт", about->siteAddress()},
                 {"lblReklama", "127.0.0.1:9/blog - блог создателя программы", about->blogAddress()}};
    for (const auto& link : links) {
        QAccessibleInterface* node = reached(about, link.name);
        QCOMPARE(node->role(), QAccessible::Link);
        QCOMPARE(node->text(QAccessible::Name), QString::fromUtf8(link.said));
        QCOMPARE(node->childCount(), 0);
        const qsizetype before = f.env.shell.opened.size();
        node->actionInterface()->doAction(Press);
        QTRY_COMPARE(f.env.shell.opened.size(), before + 1);
        QCOMPARE(f.env.shell.opened.last().target, link.opens);
    }
    // A tool tip that repeats the name is not said again; one that adds to it is.
    QCOMPARE(reached(about, "imgWeb")->text(QAccessible::Description), QString());
    QCOMPARE(reached(about, "lblCopyright")->text(QAccessible::Description),
             QStringLiteral("Сайт программы"));
    QCOMPARE(reached(about, "VistaButton1")->text(QAccessible::Name), QStringLiteral("Команда Kestrovan"));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
