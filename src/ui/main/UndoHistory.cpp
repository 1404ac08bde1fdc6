#include "ui/main/UndoHistory.h"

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
    return step(catalog, m_done, m_undone, true);
}

UndoHistory::Step UndoHistory::redo(const Catalog& catalog)
{
    return step(catalog, m_undone, m_done, false);
}

UndoHistory::Step UndoHistory::step(const Catalog& catalog, std::deque<EntryChange>& from,
                                    std::deque<EntryChange>& to, bool back)
{
    if (from.empty())
        return {CatalogStatus{CatalogStatus::NotFound, {}}, {}};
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
    return {status, change};
}

} // namespace kv
