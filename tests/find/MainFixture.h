#pragma once

// The main window on a catalog of a temporary program folder, for the find and undo tests.

#include "catalog/Catalog.h"
#include "catalog/CategoryTable.h"
#include "support/Controls.h"
#include "support/Fakes.h"
#include "support/Typing.h"
#include "ui/kit/VistaButton.h"
#include "ui/main/frmMain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>
#include <sqlite3.h>

namespace kv::test {

struct Entry
{
    QString table;
    QString name;
    QString ref;
};

// A row exactly as the file holds it (null text kept apart from empty text).
struct FileRow
{
    qint64 rowid = 0;
    QString name;
    QString ref;
    bool refIsNull = false;
    bool operator==(const FileRow&) const = default;
};

inline QList<FileRow> fileRows(const QString& folder, const QString& table)
{
    QList<FileRow> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(Catalog::pathIn(folder).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    const QByteArray sql = "SELECT rowid, [Name], [Ref] FROM [" + table.toUtf8() + "] ORDER BY rowid";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &query, nullptr) == SQLITE_OK) {
        while (sqlite3_step(query) == SQLITE_ROW) {
            const auto text = [query](int column) {
                return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, column)),
                                         sqlite3_column_bytes(query, column));
            };
            rows.append({sqlite3_column_int64(query, 0), text(1), text(2),
                         sqlite3_column_type(query, 2) == SQLITE_NULL});
        }
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return rows;
}

struct MainFixture
{
    explicit MainFixture(const QList<Entry>& entries = {})
    {
        env.createCatalog();
        const Catalog catalog(Catalog::pathIn(env.folder()));
        for (const Entry& entry : entries) {
            if (!catalog.append(entry.table, entry.name, entry.ref).ok())
                qFatal("cannot fill the catalog");
        }
        env.writeFile(QStringLiteral("Options.ini"), "[Main]\r\nRunCount=7\r\n");
        main = std::make_unique<frmMain>(env.services);
        main->Form_Load();
        main->show();
        if (!QTest::qWaitForWindowActive(main.get()))
            qFatal("the main window did not become active");
    }

    Catalog catalog() const { return Catalog(Catalog::pathIn(env.folder())); }

    template <typename T> T* get(const char* name) const
    {
        return kv::test::NamedControl<T>(main.get(), name);
    }
    QListView* list() const { return get<QListView>("List1"); }
    QString category() const { return get<QComboBox>("Combo1")->currentText(); }
    QString selected() const { return main->selectedName(); }
    QStringList listed() const { return main->listedNames(); }
    QString shownText() const { return main->SelectedEntryText(); }

    void chooseCategory(const QString& display) const
    {
        QComboBox* combo = get<QComboBox>("Combo1");
        combo->setCurrentIndex(combo->findText(display));
    }
    void select(const QString& name) const
    {
        main->selectName(name);
        list()->setFocus();
    }
    // A key chord as the user presses it, with the focus where it is now.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) const
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : main.get();
        QTest::keyClick(target, key, modifiers);
    }
    void click(const char* button) const
    {
        auto* control = get<QWidget>(button);
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    }

    TestEnv env;
    std::unique_ptr<frmMain> main;
};

} // namespace kv::test
