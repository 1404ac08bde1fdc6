#pragma once

#include "catalog/Catalog.h"

#include <deque>
#include <optional>

namespace kv {

// One change of an entry made in this run: the row as it was and the row as it is now. A delete
// has no `after`; a move has both, in two tables; an edit has both, in one table.
struct EntryChange
{
    std::optional<StoredRow> before;
    std::optional<StoredRow> after;
};

// The changes of entries made in this run, to take back and to do again. Each step is one
// transaction of the catalog: the entry ends up in exactly one place.
class UndoHistory
{
public:
    static constexpr int Depth = 100;

    // A new change; what was taken back can no longer be done again.
    void record(EntryChange change);
    bool canUndo() const { return !m_done.empty(); }
    bool canRedo() const { return !m_undone.empty(); }
    bool canStep(bool back) const { return back ? canUndo() : canRedo(); }

    struct Step
    {
        CatalogStatus status;
        EntryChange change; // the change the step worked on (rowids as they are now)
        bool back = true;   // taken back, or done again

        // The row the step puts in place, and the row it takes away.
        const std::optional<StoredRow>& now() const { return back ? change.before : change.after; }
        const std::optional<StoredRow>& was() const { return back ? change.after : change.before; }
    };
    // Puts the last change's `before` back in place of its `after`. A step the catalog refuses
    // leaves the catalog as it was; the change stays in the history, unless the row it expects
    // is gone for good (NotFound).
    Step undo(const Catalog& catalog);
    // Puts the last change taken back's `after` in place of its `before` again.
    Step redo(const Catalog& catalog);
    Step step(const Catalog& catalog, bool back) { return back ? undo(catalog) : redo(catalog); }

private:
    Step take(const Catalog& catalog, std::deque<EntryChange>& from, std::deque<EntryChange>& to, bool back);

    std::deque<EntryChange> m_done;
    std::deque<EntryChange> m_undone;
};

// Why the catalog refused a step, as the user is told: nothing was changed.
QString RefusedStepText(const UndoHistory::Step& step);

} // namespace kv
