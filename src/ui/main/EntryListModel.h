#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <vector>

namespace kv {

// The titles of the main list, kept sorted without regard to letter case (Latin and Cyrillic
// alike). Each title's lower-cased form is computed once, for sorting and for the prefix
// search, and kept in one shared buffer rather than a string of its own: a list of tens of
// thousands of titles loads and searches in milliseconds and takes little more memory than the
// titles themselves.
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
    // QString::toLower, quicker for the Latin and Cyrillic letters titles are made of.
    static QString lowered(const QString& text);

private:
    struct Item
    {
        QString name;
        int lowerAt = 0; // the lower-cased title in m_lower
        int lowerSize = 0;
        // The title order's prefix keys of the lower-cased title, of its first eight units:
        // titles that differ there are ordered by comparing integers.
        quint64 key[2] = {0, 0};
    };
    Item makeItem(const QString& name);
    bool itemLess(const Item& a, const Item& b) const
    {
        if (a.key[0] != b.key[0])
            return a.key[0] < b.key[0];
        if (a.key[1] != b.key[1])
            return a.key[1] < b.key[1];
        return less(lowerOf(a), a.name, lowerOf(b), b.name);
    }
    QStringView lowerOf(const Item& item) const
    {
        return QStringView(m_lower).sliced(item.lowerAt, item.lowerSize);
    }
    // The title order of the lower-cased titles (with ё read as е, as Russian dictionaries file
    // it; then е before ё), then the titles. The list orders its lower-cased titles rather than
    // the titles themselves so that the order and the prefix search agree on a letter whose
    // lower case is written longer or shorter (İ sorts and is found with i).
    static bool less(QStringView lowerA, const QString& nameA, QStringView lowerB, const QString& nameB);

    std::vector<Item> m_items;
    QString m_lower; // every title's lower-cased form, one after another
};

} // namespace kv
