#pragma once

// A long run of mixed changes (adds, edits, deletes, moves, an update's adding of several entries
// at once and settings writes), the same for
// the same seed, with the catalog it must leave after each step. catalog_probe performs it; the
// crash tests kill the probe at random moments and compare what is on disk with these states.

#include "catalog/Catalog.h"
#include "catalog/CategoryTable.h"

#include <QList>
#include <QMap>
#include <QString>
#include <random>

namespace kv::test {

struct MixedOp
{
    enum Kind
    {
        Append,
        Edit,
        Delete,
        Move,
        Adding, // an update's new entries, all in one transaction
        Option
    };
    Kind kind = Append;
    QString table; // the table changed (the source of a move)
    QString to;    // the target of a move
    QString name;  // the entry's name (before an edit)
    QString newName;
    QString ref;
    QString key; // an Options.ini key and value
    QString value;
    QList<CatalogRow> rows; // what an update adds
};

// Table -> name -> text. Names are unique in the whole catalog, whatever their letter case.
using CatalogState = QMap<QString, QMap<QString, QString>>;

struct MixedRun
{
    QList<MixedOp> ops;
    QList<CatalogState> states; // states[i]: the catalog after the first i ops
};

inline MixedRun makeMixedRun(unsigned seed, int count)
{
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    QStringList tables;
    for (const Category& category : CategoryTable())
        tables << category.table;
    static const QStringList stems{"Opera", "l'ami", "Ёлка", "Windows 7", "Сапёр", "Quake \"III\"", "бот"};
    const auto text = [&] {
        // From a word to several pages of the file, so that a change spans many pages.
        const int length = pick(4) == 0 ? 2000 + pick(9000) : 1 + pick(300);
        QString t;
        for (int i = 0; i < length; ++i)
            t += QChar(pick(3) == 0 ? u'а' + char16_t(pick(32)) : u'a' + char16_t(pick(26)));
        return t;
    };

    MixedRun run;
    CatalogState state;
    run.states << state;
    int serial = 0;
    for (int i = 0; i < count; ++i) {
        QList<QPair<QString, QString>> entries; // (table, name)
        for (auto t = state.cbegin(); t != state.cend(); ++t) {
            for (auto e = t->cbegin(); e != t->cend(); ++e)
                entries.append({t.key(), e.key()});
        }
        MixedOp op;
        const int roll = entries.size() < 8 ? 0 : pick(11);
        if (roll <= 2) {
            op.kind = MixedOp::Append;
            op.table = tables[pick(int(tables.size()))];
            op.name = stems[pick(int(stems.size()))] + QLatin1Char(' ') + QString::number(++serial);
            op.ref = text();
            state[op.table][op.name] = op.ref;
        } else if (roll == 10) {
            op.kind = MixedOp::Adding;
            for (int n = 2 + pick(4); n > 0; --n) {
                CatalogRow row{tables[pick(int(tables.size()))],
                               stems[pick(int(stems.size()))] + QLatin1Char(' ') + QString::number(++serial),
                               text()};
                state[row.table][row.name] = row.ref;
                op.rows << row;
            }
        } else if (roll == 9) {
            op.kind = MixedOp::Option;
            op.key = pick(2) ? QStringLiteral("RunCount") : QStringLiteral("Compact");
            op.value = QString::number(i) + QString(pick(200), QLatin1Char('x'));
        } else {
            const auto [table, name] = entries[pick(int(entries.size()))];
            op.table = table;
            op.name = name;
            if (roll <= 4) {
                op.kind = MixedOp::Edit;
                op.newName = stems[pick(int(stems.size()))] + QLatin1Char(' ') + QString::number(++serial);
                op.ref = text();
                state[table].remove(name);
                state[table][op.newName] = op.ref;
            } else if (roll <= 6) {
                op.kind = MixedOp::Delete;
                state[table].remove(name);
            } else {
                op.kind = MixedOp::Move;
                do
                    op.to = tables[pick(int(tables.size()))];
                while (op.to == table);
                op.ref = state[table][name];
                state[table].remove(name);
                state[op.to][name] = op.ref;
            }
            if (state[table].isEmpty())
                state.remove(table);
        }
        run.ops << op;
        run.states << state;
    }
    return run;
}

} // namespace kv::test
