#include "find/MainFixture.h"
#include "support/CrashProbe.h"
#include "ui/editing/frmEditItem.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTest>

using namespace kv;
using namespace kv::test;

namespace {

// Line breaks of three kinds and a no-break space: a text box would normalise every one of them.
const QString OperaText = QStringLiteral("Строка 1\r\nСтрока 2\rтри\nчетыре\u00a0конец");

const QList<Entry> Catalogue{
    {"Programs", "Opera", OperaText},
    {"Programs", "Outlook", "Почта"},
    {"Games", "Doom", "Уровень"},
};

FileRow rowNamed(const MainFixture& f, const QString& table, const QString& name)
{
    for (const FileRow& row : fileRows(f.env.folder(), table)) {
        if (row.name == name)
            return row;
    }
    return {};
}

QStringList namesIn(const MainFixture& f, const QString& table)
{
    QStringList names;
    for (const FileRow& row : fileRows(f.env.folder(), table))
        names << row.name;
    return names;
}

void deleteSelected(const MainFixture& f, const QString& name)
{
    f.select(name);
    QTest::keyClick(f.list(), Qt::Key_Delete);
}

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y where the focus is.
void undo(const MainFixture& f)
{
    f.press(Qt::Key_Z, Qt::ControlModifier);
}
void redo(const MainFixture& f, bool withY = false)
{
    if (withY)
        f.press(Qt::Key_Y, Qt::ControlModifier);
    else
        f.press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
}

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT

private slots:
    void deleteUndoneAndRedone();
    void moveUndoneAndRedone();
    void editUndoneAndRedone();
    void undoRefusedWhenTheTitleIsTaken();
    void redoRefusedWhenTheTitleIsTaken();
    void undoRefusedWhenTheCatalogCannotBeWritten();
    void textBoxesKeepTheirOwnUndo();
    void historyKeepsTheLastChanges();
    void undoOfAMoveSurvivesAKillAfterAnyStatement();
};

void TestUndo::deleteUndoneAndRedone()
{
    MainFixture f(Catalogue);
    f.chooseCategory(QStringLiteral("Программы"));
    const FileRow opera = rowNamed(f, "Programs", "Opera");
    deleteSelected(f, QStringLiteral("Opera"));
    QCOMPARE(namesIn(f, "Programs"), QStringList{"Outlook"});

    // Undone from another category: the entry is back as it was, shown where it is.
    f.chooseCategory(QStringLiteral("Игры"));
    f.list()->setFocus();
    undo(f);
    QCOMPARE(fileRows(f.env.folder(), "Programs"),
             (QList<FileRow>{opera, rowNamed(f, "Programs", "Outlook")}));
    QCOMPARE(f.category(), QStringLiteral("Программы"));
    QCOMPARE(f.selected(), QStringLiteral("Opera"));
    QCOMPARE(f.shownText(), OperaText);
    QCOMPARE(f.env.prompts.texts().size(), 1); // only the delete's question

    redo(f);
    QCOMPARE(namesIn(f, "Programs"), QStringList{"Outlook"});
    QCOMPARE(f.category(), QStringLiteral("Программы"));
    QCOMPARE(f.listed(), QStringList{"Outlook"});
    undo(f);
    QCOMPARE(rowNamed(f, "Programs", "Opera"), opera);
    redo(f, true);
    QCOMPARE(namesIn(f, "Programs"), QStringList{"Outlook"});
    // Nothing more to do again: the key does nothing.
    redo(f);
    QCOMPARE(namesIn(f, "Programs"), QStringList{"Outlook"});
    QCOMPARE(f.env.prompts.texts().size(), 1);
}

void TestUndo::moveUndoneAndRedone()
{
    MainFixture f(Catalogue);
    const FileRow opera = rowNamed(f, "Programs", "Opera");
    f.select(QStringLiteral("Opera"));
    // The user typed into the text box before moving: the moved entry takes that text, and
    // taking the move back brings back the text stored before.
    auto* box = f.get<QPlainTextEdit>("txtText");
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, "!");
    f.get<QAction>("mnuGames")->trigger();
    QCOMPARE(namesIn(f, "Programs"), QStringList{"Outlook"});
    const FileRow moved = rowNamed(f, "Games", "Opera");
    QCOMPARE(moved.ref, OperaText + QLatin1Char('!'));

    f.list()->setFocus();
    undo(f);
    QCOMPARE(rowNamed(f, "Programs", "Opera"), opera);
    QCOMPARE(namesIn(f, "Games"), QStringList{"Doom"});
    QCOMPARE(f.category(), QStringLiteral("Программы"));
    QCOMPARE(f.selected(), QStringLiteral("Opera"));
    QCOMPARE(f.shownText(), OperaText);

    redo(f);
    QCOMPARE(namesIn(f, "Programs"), QStringList{"Outlook"});
    QCOMPARE(rowNamed(f, "Games", "Opera"), moved);
    QCOMPARE(f.category(), QStringLiteral("Игры"));
    QCOMPARE(f.selected(), QStringLiteral("Opera"));
    QCOMPARE(f.shownText(), OperaText + QLatin1Char('!'));
}

void TestUndo::editUndoneAndRedone()
{
    MainFixture f(Catalogue);
    const FileRow opera = rowNamed(f, "Programs", "Opera");
    f.select(QStringLiteral("Opera"));
    f.click("EditButton");
    auto* edit = f.main->findChild<frmEditItem*>();
    QVERIFY(edit);
    edit->findChild<QLineEdit*>(QStringLiteral("txtName"))->setText(QStringLiteral("Opera 12"));
    edit->findChild<QPlainTextEdit*>(QStringLiteral("txtText"))->setPlainText(QStringLiteral("Новый текст"));
    QTest::mouseClick(edit->findChild<VistaButton*>(QStringLiteral("VistaButton1")), Qt::LeftButton);
    const FileRow edited = rowNamed(f, "Programs", "Opera 12");
    QCOMPARE(edited.rowid, opera.rowid);
    QCOMPARE(edited.ref, QStringLiteral("Новый текст"));

    f.list()->setFocus();
    undo(f);
    QCOMPARE(fileRows(f.env.folder(), "Programs"),
             (QList<FileRow>{opera, rowNamed(f, "Programs", "Outlook")}));
    QCOMPARE(f.selected(), QStringLiteral("Opera"));
    QCOMPARE(f.shownText(), OperaText);

    redo(f, true);
    QCOMPARE(rowNamed(f, "Programs", "Opera 12"), edited);
    QCOMPARE(namesIn(f, "Programs"), (QStringList{"Opera 12", "Outlook"}));
    QCOMPARE(f.selected(), QStringLiteral("Opera 12"));
}

void TestUndo::undoRefusedWhenTheTitleIsTaken()
{
    MainFixture f(Catalogue);
    deleteSelected(f, QStringLiteral("Opera"));
    // Meanwhile an update brought another entry of that title (letter case does not matter).
    QVERIFY(f.catalog().appendRows({{"Programs", "OPERA", "Другая"}}).ok());
    const QList<FileRow> before = fileRows(f.env.folder(), "Programs");

    undo(f);
    QCOMPARE(f.env.prompts.shown.size(), 2);
    const PromptRecord& box = f.env.prompts.shown.last();
    QCOMPARE(box.text,
             QStringLiteral("Отменить изменение нельзя: в разделе «Программы» уже есть запись «Opera»."));
    QCOMPARE(box.icon, MsgIcon::Exclamation);
    QCOMPARE(box.title, QStringLiteral("Kestrovan"));
    QCOMPARE(fileRows(f.env.folder(), "Programs"), before);

    // Once the title is free again, the same step succeeds.
    QVERIFY(f.catalog().deleteFirst("Programs", "OPERA").ok());
    undo(f);
    QCOMPARE(namesIn(f, "Programs"), (QStringList{"Opera", "Outlook"}));
    QCOMPARE(rowNamed(f, "Programs", "Opera").ref, OperaText);

    // A move taken back: the entry stays in exactly one place when its old category is taken.
    f.select(QStringLiteral("Opera"));
    f.get<QAction>("mnuGames")->trigger();
    QVERIFY(f.catalog().append("Programs", "Opera", "Новая").ok());
    f.list()->setFocus();
    undo(f);
    QVERIFY(f.env.prompts.texts().last().startsWith(
        QStringLiteral("Отменить изменение нельзя: в разделе «Программы»")));
    QCOMPARE(namesIn(f, "Games"), (QStringList{"Doom", "Opera"}));
    QCOMPARE(rowNamed(f, "Programs", "Opera").ref, QStringLiteral("Новая"));
}

void TestUndo::redoRefusedWhenTheTitleIsTaken()
{
    MainFixture f(Catalogue);
    f.select(QStringLiteral("Opera"));
    f.click("EditButton");
    auto* edit = f.main->findChild<frmEditItem*>();
    edit->findChild<QLineEdit*>(QStringLiteral("txtName"))->setText(QStringLiteral("Opera 12"));
    QTest::mouseClick(edit->findChild<VistaButton*>(QStringLiteral("VistaButton1")), Qt::LeftButton);
    f.list()->setFocus();
    undo(f);
    QVERIFY(f.catalog().append("Programs", "opera 12", "Другая").ok());

    redo(f);
    QCOMPARE(f.env.prompts.texts().last(),
             QStringLiteral("Повторить изменение нельзя: в разделе «Программы» уже есть запись «Opera 12»."));
    QCOMPARE(namesIn(f, "Programs"), (QStringList{"Opera", "Outlook", "opera 12"}));
    QCOMPARE(rowNamed(f, "Programs", "Opera").ref, OperaText);
}

void TestUndo::undoRefusedWhenTheCatalogCannotBeWritten()
{
    MainFixture f(Catalogue);
    deleteSelected(f, QStringLiteral("Outlook"));
    // Another copy of the program holds the catalog's write lock.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(Catalog::pathIn(f.env.folder()).toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    undo(f);
    QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    QVERIFY2(f.env.prompts.texts().last().startsWith(
                 QStringLiteral("Отменить изменение нельзя. Не удалось сохранить изменения в базе данных.")),
             qPrintable(f.env.prompts.texts().last()));
    QCOMPARE(namesIn(f, "Programs"), QStringList{"Opera"});
    undo(f);
    QCOMPARE(namesIn(f, "Programs"), (QStringList{"Opera", "Outlook"}));
}

void TestUndo::textBoxesKeepTheirOwnUndo()
{
    MainFixture f(Catalogue);
    deleteSelected(f, QStringLiteral("Outlook"));

    // Typing in the search box is taken back first, by the box itself.
    auto* search = f.get<QLineEdit>("txtSearch");
    search->setFocus();
    QTest::keyClicks(search, "Op");
    QCOMPARE(search->text(), QStringLiteral("Op"));
    undo(f);
    QVERIFY(search->text() != QStringLiteral("Op"));
    QCOMPARE(namesIn(f, "Programs"), QStringList{"Opera"});
    for (int i = 0; i < 3 && search->isUndoAvailable(); ++i)
        undo(f);
    QVERIFY(!search->isUndoAvailable());
    QCOMPARE(namesIn(f, "Programs"), QStringList{"Opera"});
    // With nothing typed left to take back, the key takes back the delete.
    undo(f);
    QCOMPARE(namesIn(f, "Programs"), (QStringList{"Opera", "Outlook"}));

    // The same in the text box.
    deleteSelected(f, QStringLiteral("Outlook"));
    f.select(QStringLiteral("Opera"));
    auto* box = f.get<QPlainTextEdit>("txtText");
    box->setFocus();
    QTest::keyClicks(box, "x");
    undo(f);
    QCOMPARE(f.shownText(), OperaText);
    QCOMPARE(namesIn(f, "Programs"), QStringList{"Opera"});
    undo(f);
    QCOMPARE(namesIn(f, "Programs"), (QStringList{"Opera", "Outlook"}));
}

void TestUndo::historyKeepsTheLastChanges()
{
    QList<Entry> many;
    for (int i = 0; i < 60; ++i)
        many.append(
            {"Other", QStringLiteral("Запись %1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i)});
    MainFixture f(many);
    f.chooseCategory(QStringLiteral("Разное"));
    const QList<FileRow> all = fileRows(f.env.folder(), "Other");
    for (const Entry& entry : many)
        deleteSelected(f, entry.name);
    QVERIFY(fileRows(f.env.folder(), "Other").isEmpty());

    for (int i = 0; i < 60; ++i)
        undo(f);
    QCOMPARE(fileRows(f.env.folder(), "Other"), all);
    QCOMPARE(f.listed().size(), 60);

    // Beyond the depth of the history the oldest changes are forgotten.
    for (int i = 0; i < UndoHistory::Depth + 5; ++i) {
        const bool away = i % 2 == 0;
        f.chooseCategory(away ? QStringLiteral("Разное") : QStringLiteral("Фильмы"));
        f.select(many.first().name);
        f.main->MoveItem(f.shownText(), f.selected(),
                         away ? QStringLiteral("Movie") : QStringLiteral("Other"),
                         away ? QStringLiteral("Фильмы") : QStringLiteral("Разное"));
    }
    int steps = 0;
    while (f.main->history().canUndo()) {
        f.main->UndoChange();
        ++steps;
    }
    QCOMPARE(steps, UndoHistory::Depth);
    QVERIFY(UndoHistory::Depth >= 50);
}

void TestUndo::undoOfAMoveSurvivesAKillAfterAnyStatement()
{
    QTemporaryDir dir;
    int kills = 0;
    bool completed = false;
    for (int after = 1; after <= 40 && !completed; ++after) {
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("walk%1").arg(after));
        QVERIFY(QDir().mkpath(folder));
        const Catalog catalog(Catalog::pathIn(folder));
        QVERIFY(catalog.create().ok());
        QVERIFY(catalog.append("Games", "Alpha", "a").ok());
        QVERIFY(catalog.append("Games", "l'ami", "текст\r\n").ok());
        QVERIFY(catalog.append("Movie", "Beta", "b").ok());
        StoredRow removed;
        StoredRow added;
        QVERIFY(catalog.move("Games", "Movie", "l'ami", "новый", &removed, &added).ok());

        const int exit =
            RunCrashProbe(KV_UNDO_PROBE,
                          {catalog.path(), added.table, QString::number(added.rowid), removed.table,
                           QString::number(removed.rowid), removed.name, added.ref, removed.ref},
                          after);
        QVERIFY(exit != -2);
        if (exit >= 0) {
            QCOMPARE(exit, 0);
            completed = true;
        } else {
            ++kills;
        }

        // Read through the catalog first: whatever the killed process left must not stop a
        // reader. Then exactly one l'ami, with the text of the place it is in.
        const auto games = catalog.listNames("Games");
        const auto movies = catalog.listNames("Movie");
        QVERIFY2(games && movies, qPrintable(QStringLiteral("after statement %1").arg(after)));
        QCOMPARE(games->count("l'ami") + movies->count("l'ami"), 1);
        const bool back = games->contains("l'ami");
        QCOMPARE(catalog.fetchRef(back ? "Games" : "Movie", "l'ami"),
                 QString(back ? QStringLiteral("текст\r\n") : QStringLiteral("новый")));
        if (completed)
            QCOMPARE(fileRows(folder, "Games").last(), (FileRow{removed.rowid, "l'ami", "текст\r\n", false}));
    }
    QVERIFY(completed);
    QVERIFY(kills >= 3);
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
