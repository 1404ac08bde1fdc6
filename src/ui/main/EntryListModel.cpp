#include "ui/main/EntryListModel.h"

#include "core/TitleOrder.h"

#include <algorithm>

namespace kv {

namespace {

// The lower case of the characters that have a plain one-to-one lower case: Basic Latin and
// the Cyrillic letters of U+0400..U+045F. 0 for every other character.
char16_t simpleLower(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
    if (c >= 0x0400 && c <= 0x040F)
        return char16_t(c + 0x50);
    if (c >= 0x0410 && c <= 0x042F)
        return char16_t(c + 0x20);
    if (c >= 0x0430 && c <= 0x045F)
        return c;
    return 0;
}

// Appends the lower case of `text` to `out` and returns its length.
int appendLowered(QString& out, const QString& text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char16_t* target = reinterpret_cast<char16_t*>(out.data()) + start;
    for (const QChar c : text) {
        const char16_t lower = simpleLower(c.unicode());
        if (lower == 0) {
            // Anything else takes Qt's full rules (some characters lower to two).
            out.truncate(start);
            const QString full = text.toLower();
            out.append(full);
            return int(full.size());
        }
        *target++ = lower;
    }
    return int(text.size());
}

} // namespace

QString EntryListModel::lowered(const QString& text)
{
    QString out;
    appendLowered(out, text);
    return out;
}

EntryListModel::Item EntryListModel::makeItem(const QString& name)
{
    const int at = int(m_lower.size());
    Item item{name, at, appendLowered(m_lower, name)};
    const QStringView lower = lowerOf(item);
    item.key[0] = TitlePrefixKey(lower, 0);
    item.key[1] = TitlePrefixKey(lower, 4);
    return item;
}

bool EntryListModel::less(QStringView lowerA, const QString& nameA, QStringView lowerB, const QString& nameB)
{
    if (const int c = CompareTitles(lowerA, lowerB); c != 0)
        return c < 0;
    return nameA < nameB;
}

bool EntryListModel::lessThan(const QString& a, const QString& b)
{
    return less(lowered(a), a, lowered(b), b);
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
    beginResetModel();
    m_items.clear();
    m_lower.clear();
    qsizetype total = 0;
    for (const QString& name : names)
        total += name.size();
    m_lower.reserve(total);
    m_items.reserve(size_t(names.size()));
    for (const QString& name : names)
        m_items.push_back(makeItem(name));
    std::sort(m_items.begin(), m_items.end(),
              [this](const Item& a, const Item& b) { return itemLess(a, b); });
    endResetModel();
}

void EntryListModel::clear()
{
    if (m_items.empty())
        return;
    beginResetModel();
    m_items.clear();
    m_lower.clear();
    endResetModel();
}

int EntryListModel::insertName(const QString& name)
{
    Item item = makeItem(name);
    const auto at = std::upper_bound(m_items.begin(), m_items.end(), item,
                                     [this](const Item& a, const Item& b) { return itemLess(a, b); });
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
    const QString lower = lowered(text);
    for (const Item& item : m_items) {
        if (lowerOf(item).startsWith(lower))
            return int(&item - m_items.data());
    }
    return -1;
}

} // namespace kv
