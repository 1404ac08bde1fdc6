#include "ui/main/EntryListModel.h"

#include <algorithm>

namespace kv {

EntryListModel::Item EntryListModel::makeItem(const QString& name)
{
    Item item{name, name.toLower(), {}};
    // Russian dictionaries file ё with е; a copy is made only for the few titles that hold it.
    if (item.lower.contains(QChar(0x0451)))
        item.key = QString(item.lower).replace(QChar(0x0451), QChar(0x0435));
    else
        item.key = item.lower;
    return item;
}

bool EntryListModel::itemLess(const Item& a, const Item& b)
{
    if (const int c = a.key.compare(b.key); c != 0)
        return c < 0;
    if (const int c = a.lower.compare(b.lower); c != 0)
        return c < 0;
    return a.name < b.name;
}

bool EntryListModel::lessThan(const QString& a, const QString& b)
{
    return itemLess(makeItem(a), makeItem(b));
}

int EntryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : size();
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
        return nameAt(index.row());
    return {};
}

void EntryListModel::setNames(const QStringList& names)
{
    std::vector<Item> items;
    items.reserve(size_t(names.size()));
    for (const QString& name : names)
        items.push_back(makeItem(name));
    std::sort(items.begin(), items.end(), itemLess);

    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

void EntryListModel::clear()
{
    if (m_items.empty())
        return;
    beginResetModel();
    m_items.clear();
    endResetModel();
}

int EntryListModel::insertName(const QString& name)
{
    Item item = makeItem(name);
    const auto at = std::upper_bound(m_items.begin(), m_items.end(), item, itemLess);
    const int row = int(at - m_items.begin());
    beginInsertRows({}, row, row);
    m_items.insert(at, std::move(item));
    endInsertRows();
    return row;
}

void EntryListModel::removeAt(int row)
{
    if (row < 0 || row >= size())
        return;
    beginRemoveRows({}, row, row);
    m_items.erase(m_items.begin() + row);
    endRemoveRows();
}

QStringList EntryListModel::names() const
{
    QStringList result;
    result.reserve(size());
    for (const Item& item : m_items)
        result << item.name;
    return result;
}

int EntryListModel::indexOf(const QString& name) const
{
    for (int row = 0; row < size(); ++row) {
        if (m_items[size_t(row)].name == name)
            return row;
    }
    return -1;
}

int EntryListModel::findPrefix(const QString& text) const
{
    const QString lower = text.toLower();
    for (int row = 0; row < size(); ++row) {
        if (m_items[size_t(row)].lower.startsWith(lower))
            return row;
    }
    return -1;
}

} // namespace kv
