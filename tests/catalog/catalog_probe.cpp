// Runs catalog and settings changes in a process of their own, so a test can kill it between
// any two of their steps.
//   catalog_probe move <dat> <from> <to> <name> <ref>
//   catalog_probe delete <dat> <table> <name>
//   catalog_probe append <dat> <table> <name> <ref>
//   catalog_probe edit <dat> <table> <old name> <new name> <ref>
//   catalog_probe option <folder> <key> <value>
//   catalog_probe mixed <folder> <seed> <first> <count>
//       ops first .. count-1 of makeMixedRun(seed, count), writing "done <n>" after the n-th
// Exit code 0 when every change succeeded, 1 when one was refused, 2 on a usage error.

#include "MixedRun.h"
#include "catalog/Catalog.h"
#include "core/Cp1251.h"
#include "core/Settings.h"
#include "update/CatalogUpdate.h"

#include <QString>
#include <cstdio>
#include <cstring>

namespace {

bool perform(const kv::Catalog& catalog, const kv::Settings& settings, const kv::test::MixedOp& op)
{
    using kv::test::MixedOp;
    switch (op.kind) {
    case MixedOp::Append:
        return catalog.append(op.table, op.name, op.ref).ok();
    case MixedOp::Edit:
        return catalog.editFirst(op.table, op.name, op.newName, op.ref).ok();
    case MixedOp::Delete:
        return catalog.deleteFirst(op.table, op.name).ok();
    case MixedOp::Move:
        return catalog.move(op.table, op.to, op.name, op.ref).ok();
    case MixedOp::Adding: {
        QList<kv::NewEntry> entries;
        QList<std::optional<QByteArray>> texts;
        for (const kv::CatalogRow& row : op.rows) {
            entries.append(kv::NewEntry{row.table, row.name, row.name});
            texts.append(kv::toCp1251(row.ref));
        }
        const kv::CatalogUpdate update(settings.folder(), QString(), {});
        const kv::AddOutcome outcome = update.adding(entries, texts, catalog);
        return outcome.status.ok() && outcome.added.size() == entries.size();
    }
    case MixedOp::Option:
        settings.WriteOption(op.key, op.value);
        return settings.ReadOption(op.key) == op.value.left(254);
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3)
        return 2;
    const auto arg = [argv](int i) { return QString::fromUtf8(argv[i]); };
    const auto is = [&](const char* command, int count) {
        return std::strcmp(argv[1], command) == 0 && argc == count;
    };
    const kv::Catalog catalog(arg(2));
    if (is("move", 7))
        return catalog.move(arg(3), arg(4), arg(5), arg(6)).ok() ? 0 : 1;
    if (is("delete", 5))
        return catalog.deleteFirst(arg(3), arg(4)).ok() ? 0 : 1;
    if (is("append", 6))
        return catalog.append(arg(3), arg(4), arg(5)).ok() ? 0 : 1;
    if (is("edit", 7))
        return catalog.editFirst(arg(3), arg(4), arg(5), arg(6)).ok() ? 0 : 1;
    if (is("option", 5)) {
        kv::Settings(arg(2)).WriteOption(arg(3), arg(4));
        return 0;
    }
    if (is("mixed", 6)) {
        const kv::Catalog inFolder(kv::Catalog::pathIn(arg(2)));
        const kv::Settings settings(arg(2));
        const int first = arg(4).toInt();
        const int count = arg(5).toInt();
        const kv::test::MixedRun run = kv::test::makeMixedRun(arg(3).toUInt(), count);
        for (int i = first; i < count; ++i) {
            if (!perform(inFolder, settings, run.ops[i]))
                return 1;
            std::printf("done %d\n", i + 1);
            std::fflush(stdout);
        }
        return 0;
    }
    return 2;
}
