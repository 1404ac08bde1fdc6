// kv_startup_floor <Kestrovan.dat>
// The least a program can do to show the category the main window opens with: read its titles
// with the SQLite C API, sort them without regard to case and show them in a list view.

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <sqlite3.h>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;

    QStringList names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT [Name] FROM [Programs]", -1, &query, nullptr);
    while (sqlite3_step(query) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)),
                                   sqlite3_column_bytes(query, 0));
    sqlite3_finalize(query);
    sqlite3_close(db);
    names.sort(Qt::CaseInsensitive);

    QStringListModel model(names);
    QListView list;
    list.setObjectName(QStringLiteral("List1"));
    list.setUniformItemSizes(true);
    list.setModel(&model);
    list.resize(257, 485); // the main list's size
    list.show();
    return QApplication::exec();
}
