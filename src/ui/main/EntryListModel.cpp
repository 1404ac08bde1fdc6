#include "ui/main/EntryListModel.h"

#include "core/TitleOrder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

namespace {

// The lower case of the characters that have a plain one-to-one lower case: Basic Latin and
// the Cyrillic letters of U+0400..U+045F. 0 for every other character. QString::toLower maps
// each character on its own, so the lower case of a title's first characters, as long as they
// are all of these, is known without lowering the rest.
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

bool allSimple(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return simpleLower(c.unicode()) != 0; });
}

// The order of the lower-cased titles and then of the titles, as less() below gives it, read
// from the titles themselves. Nothing when a character without a simple lower case stands where
// the comparison has to look: only the lowered strings can tell then.
std::optional<bool> lessBySimpleLower(QStringView a, QStringView b)
{
    // Folding lower-cases: the fold of a character and of its lower case are one.
    const char16_t* fold = detail::BasicFoldTable();
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = simpleLower(a[i].unicode());
        const char16_t y = simpleLower(b[i].unicode());
        if (x == 0 || y == 0)
            return std::nullopt;
        if (x != y && fold[x] != fold[y])
            return fold[x] < fold[y];
    }
    // Alike as far as the shorter goes: the lengths of the lowered titles decide, and they are
    // the titles' lengths only when the rest is simple too.
    if (!allSimple(a.sliced(common)) || !allSimple(b.sliced(common)))
        return std::nullopt;
    if (a.size() != b.size())
        return a.size() < b.size();
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = simpleLower(a[i].unicode());
        const char16_t y = simpleLower(b[i].unicode());
        if (x != y)
            return x < y;
    }
    return a < b;
}

bool less(const QString& lowerA, const QString& a, const QString& lowerB, const QString& b)
{
    if (const int c = CompareTitles(lowerA, lowerB); c != 0)
        return c < 0;
    return a < b;
}

// Whether the lower case of `title` begins with `lowerPrefix`.
bool loweredStartsWith(const QString& title, QStringView lowerPrefix)
{
    for (qsizetype i = 0; i < lowerPrefix.size(); ++i) {
        if (i == title.size())
            return false;
        const char16_t lower = simpleLower(title[i].unicode());
        if (lower == 0)
            return EntryListModel::lowered(title).startsWith(lowerPrefix);
        if (lower != lowerPrefix[i].unicode())
            return false;
    }
    return true;
}

} // namespace

QString EntryListModel::lowered(const QString& text)
{
    if (!allSimple(text))
        return text.toLower();
    QString out(text.size(), Qt::Uninitialized);
    std::transform(text.begin(), text.end(), out.begin(),
                   [](QChar c) { return QChar(simpleLower(c.unicode())); });
    return out;
}

bool EntryListModel::lessThan(const QString& a, const QString& b)
{
    if (const std::optional<bool> quick = lessBySimpleLower(a, b))
        return *quick;
    return less(lowered(a), a, lowered(b), b);
}

void EntryListModel::sortTitles(QStringList& titles)
{
    // Most titles differ within their first eight characters: those are packed into two
    // integers per title, and only titles that share them are compared as strings.
    struct Keyed
    {
        std::uint64_t key[2];
        qsizetype at;
    };
    const QStringList& unsorted = titles;
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(unsorted.size()));
    for (qsizetype at = 0; at < unsorted.size(); ++at) {
        const QString& title = unsorted[at];
        // The keys are of the lower-cased title; where its first characters lower one for one,
        // the title's own characters fold to the same units.
        const bool simpleStart = allSimple(QStringView(title).first(std::min<qsizetype>(title.size(), 8)));
        const QString lower = simpleStart ? QString() : lowered(title);
        const QStringView source = simpleStart ? QStringView(title) : QStringView(lower);
        keyed.push_back({{TitlePrefixKey(source, 0), TitlePrefixKey(source, 4)}, at});
    }
    std::sort(keyed.begin(), keyed.end(), [&unsorted](const Keyed& a, const Keyed& b) {
        if (a.key[0] != b.key[0])
            return a.key[0] < b.key[0];
        if (a.key[1] != b.key[1])
            return a.key[1] < b.key[1];
        return lessThan(unsorted[a.at], unsorted[b.at]);
    });
    QStringList sorted;
    sorted.reserve(titles.size());
    for (const Keyed& k : keyed)
        sorted.append(std::move(titles[k.at]));
    titles = std::move(sorted);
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

void EntryListModel::setNames(QStringList names)
{
    sortTitles(names);
    setSortedNames(std::move(names));
}

void EntryListModel::setSortedNames(QStringList names)
{
    beginResetModel();
    m_names = std::move(names);
    endResetModel();
}

void EntryListModel::clear()
{
    if (m_names.isEmpty())
        return;
    beginResetModel();
    m_names.clear();
    endResetModel();
}

int EntryListModel::insertName(const QString& name)
{
    const int row =
        int(std::upper_bound(m_names.cbegin(), m_names.cend(), name, lessThan) - m_names.cbegin());
    beginInsertRows({}, row, row);
    m_names.insert(row, name);
    endInsertRows();
    return row;
}

void EntryListModel::removeAt(int row)
{
    if (row < 0 || row >= size())
        return;
    beginRemoveRows({}, row, row);
    m_names.removeAt(row);
    endRemoveRows();
}

int EntryListModel::indexOf(const QString& name) const
{
    return int(m_names.indexOf(name));
}

int EntryListModel::findPrefix(const QString& text) const
{
    const QString lower = lowered(text);
    const auto found = std::find_if(m_names.cbegin(), m_names.cend(), [&lower](const QString& title) {
        return loweredStartsWith(title, lower);
    });
    return found == m_names.cend() ? -1 : int(found - m_names.cbegin());
}

} // namespace kv
