#include "ui/find/FoundListModel.h"

#include "catalog/CategoryTable.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>

namespace kv {

namespace {

// How many rows one reading of the catalog fetches texts for.
constexpr int FetchRows = 64;

} // namespace

FoundListModel::FoundListModel(QString catalogPath, QObject* parent)
    : QAbstractListModel(parent), m_catalogPath(std::move(catalogPath))
{
}

void FoundListModel::setResults(std::shared_ptr<const FindIndex> index, const FindQuery& query,
                                FindResults results)
{
    beginResetModel();
    m_index = std::move(index);
    m_marks = query.marks;
    m_entries = std::move(results.entries);
    m_shown.clear();
    endResetModel();
}

void FoundListModel::clear()
{
    beginResetModel();
    m_index.reset();
    m_marks.clear();
    m_entries.clear();
    m_shown.clear();
    endResetModel();
}

int FoundListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

const FoundListModel::Shown& FoundListModel::shown(int row) const
{
    if (const auto known = m_shown.find(row); known != m_shown.end())
        return known->second;
    // The rows about to be shown, read in one go.
    std::vector<std::uint32_t> entries;
    std::vector<int> rows;
    for (int r = row; r < int(m_entries.size()) && int(rows.size()) < FetchRows; ++r) {
        if (!m_shown.count(r)) {
            entries.push_back(m_entries[std::size_t(r)]);
            rows.push_back(r);
        }
    }
    const std::vector<std::optional<QString>> texts = m_index->readTexts(m_catalogPath, entries);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Shown item;
        item.title = MarkWords(m_index->titleOf(entries[i]), m_marks);
        // A row changed since the search shows no text; the next search sees the change.
        if (texts[i])
            item.snippet = Snippet(*texts[i], m_marks);
        m_shown.emplace(rows[i], std::move(item));
    }
    return m_shown.at(row);
}

QVariant FoundListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const std::uint32_t entry = m_entries[std::size_t(index.row())];
    const Category& category = CategoryTable()[std::size_t(m_index->categoryOf(entry))];
    switch (role) {
    case TableRole:
        return category.table;
    case CategoryRole:
        return category.display;
    case TitleRole:
        return m_index->titleOf(entry);
    case SnippetRole:
        return shown(index.row()).snippet.text;
    case TitleHtmlRole:
        return shown(index.row()).title.html();
    case SnippetHtmlRole:
        return shown(index.row()).snippet.html();
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return m_index->titleOf(entry) + QStringLiteral(" — ") + category.display + QStringLiteral(": ") +
               shown(index.row()).snippet.text;
    case Qt::ToolTipRole:
        return category.display + QStringLiteral(": ") + m_index->titleOf(entry);
    default:
        return {};
    }
}

void FoundItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor muted = selected ? text : option.palette.color(QPalette::PlaceholderText);
    const QString html =
        QStringLiteral("<div style='white-space:pre'>%1 <span style='color:%2'>— %3</span></div>"
                       "<div style='white-space:pre'>%4</div>")
            .arg(index.data(FoundListModel::TitleHtmlRole).toString(), muted.name(),
                 index.data(FoundListModel::CategoryRole).toString().toHtmlEscaped(),
                 index.data(FoundListModel::SnippetHtmlRole).toString());
    QTextDocument document;
    document.setDefaultFont(option.font);
    document.setDocumentMargin(2);
    document.setHtml(html);

    painter->save();
    const QRect area = option.rect.adjusted(4, 1, -4, -1);
    painter->translate(area.topLeft());
    painter->setClipRect(QRect(QPoint(0, 0), area.size()));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    context.palette.setColor(QPalette::Text, text);
    context.clip = QRectF(QPoint(0, 0), area.size());
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize FoundItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), 2 * option.fontMetrics.lineSpacing() + 8};
}

} // namespace kv
