#include "ui/main/UndoHistory.h"

#include "catalog/CategoryTable.h"
#include "ui/kit/CatalogMessages.h"

#include <utility>

namespace kv {

void UndoHistory::record(EntryChange change)
{
    m_undone.clear();
    m_done.push_back(std::move(change));
    while (m_done.size() > std::size_t(Depth))
        m_done.pop_front();
}

UndoHistory::Step UndoHistory::undo(const Catalog& catalog)
{
    return take(catalog, m_done, m_undone, true);
}

UndoHistory::Step UndoHistory::redo(const Catalog& catalog)
{
    return take(catalog, m_undone, m_done, false);
}

UndoHistory::Step UndoHistory::take(const Catalog& catalog, std::deque<EntryChange>& from,
                                    std::deque<EntryChange>& to, bool back)
{
    if (from.empty())
        return {CatalogStatus{CatalogStatus::NotFound, {}}, {}, back};
    EntryChange change = from.back();
    std::optional<StoredRow>& current = back ? change.after : change.before;
    std::optional<StoredRow>& wanted = back ? change.before : change.after;
    const CatalogStatus status =
        catalog.restoreRow(current ? &*current : nullptr, wanted ? &*wanted : nullptr);
    if (status.ok()) {
        from.pop_back();
        to.push_back(change);
    } else if (status.code == CatalogStatus::NotFound) {
        from.pop_back();
    }
    return {status, change, back};
}

QString RefusedStepText(const UndoHistory::Step& step)
{
    const QString refused = step.back ? QStringLiteral("Отменить изменение нельзя")
                                      : QStringLiteral("Повторить изменение нельзя");
    const std::optional<StoredRow>& now = step.now();
    const std::optional<StoredRow>& was = step.was();
    if (step.status.code == CatalogStatus::Taken && now) {
        const Category* category = CategoryByTable(now->table);
        return refused + QStringLiteral(": в разделе «") + (category ? category->display : now->table) +
               QStringLiteral("» уже есть запись «") + now->name + QStringLiteral("».");
    }
    if (step.status.code == CatalogStatus::NotFound && was)
        return refused + QStringLiteral(": запись «") + was->name +
               QStringLiteral("» с тех пор изменилась или удалена.");
    return refused + QStringLiteral(". ") + CatalogErrorText(step.status);
}

} // namespace kv
