#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <vector>

namespace kv {

// The titles of the main list, kept sorted without regard to letter case (Latin and Cyrillic
// alike). Each title carries its lower-cased form, computed once, for sorting and for the
// prefix search; a list of tens of thousands of titles loads and searches in milliseconds.
class EntryListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces the whole list.
    void setNames(const QStringList& names);
    void clear();
    // Inserts one title at its sorted place and returns its row.
    int insertName(const QString& name);
    void removeAt(int row);

    int size() const { return int(m_items.size()); }
    const QString& nameAt(int row) const { return m_items[size_t(row)].name; }
    QStringList names() const;
    // The first row equal to `name` (exact text), or -1.
    int indexOf(const QString& name) const;
    // The first row whose title begins with `text`, letter case ignored, or -1. A text longer
    // than a title never matches it.
    int findPrefix(const QString& text) const;

    // The order of the list: true when `a` sorts before `b`.
    static bool lessThan(const QString& a, const QString& b);

private:
    struct Item
    {
        QString name;
        QString lower; // for the search
        QString key;   // for the order: `lower`, with ё read as е
    };
    static Item makeItem(const QString& name);
    static bool itemLess(const Item& a, const Item& b);

    std::vector<Item> m_items;
};

} // namespace kv
