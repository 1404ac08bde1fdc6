#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace kv {

// The titles of the main list, kept sorted without regard to letter case (Latin and Cyrillic
// alike). The model holds the titles and nothing beside them: a category of tens of thousands of
// titles is shown at start-up, and every page of memory the list touches then is time the user
// waits for. The order and the prefix search lower-case as they compare, without new strings
// for the Latin and Cyrillic letters titles are made of.
class EntryListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces the whole list.
    void setNames(QStringList names);
    // The same with titles already in the list's order (sortTitles).
    void setSortedNames(QStringList names);
    void clear();
    // Inserts one title at its sorted place and returns its row.
    int insertName(const QString& name);
    void removeAt(int row);

    int size() const { return int(m_names.size()); }
    const QString& nameAt(int row) const { return m_names[row]; }
    const QStringList& names() const { return m_names; }
    // The first row equal to `name` (exact text), or -1.
    int indexOf(const QString& name) const;
    // The first row whose lower-cased title begins with the lower-cased `text`, or -1. A text
    // longer than a title never matches it.
    int findPrefix(const QString& text) const;

    // The order of the list: the title order of the lower-cased titles (with ё read as е, as
    // Russian dictionaries file it; then е before ё), then the titles themselves. The list
    // orders the lower-cased titles rather than the titles so that the order and the prefix
    // search agree on a letter whose lower case is written longer or shorter (İ sorts and is
    // found with i). True when `a` sorts before `b`.
    static bool lessThan(const QString& a, const QString& b);
    // Puts `titles` in the order of lessThan.
    static void sortTitles(QStringList& titles);
    // QString::toLower, quicker for the Latin and Cyrillic letters titles are made of.
    static QString lowered(const QString& text);

private:
    QStringList m_names;
};

} // namespace kv
