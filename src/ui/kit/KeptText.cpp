#include "ui/kit/KeptText.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace kv {

namespace {

constexpr QChar ParagraphBreak = QChar::ParagraphSeparator;

} // namespace

QString BoxText(const QPlainTextEdit* box)
{
    QString text = box->document()->toRawText();
    text.replace(ParagraphBreak, QLatin1Char('\n'));
    return text;
}

void KeptText::show(QPlainTextEdit* box, const QString& stored)
{
    m_stored = stored;
    m_shownEnd = ShownEnd(stored, ShownLimit);
    box->setPlainText(isCut() ? stored.left(m_shownEnd) : stored);
    m_shown = BoxText(box);
    box->setToolTip(isCut() ? QStringLiteral("Показаны первые %1 символов текста из %2. Остальное хранится "
                                             "без изменений.")
                                  .arg(m_shownEnd)
                                  .arg(stored.size())
                            : QString());
}

QString KeptText::textOf(const QPlainTextEdit* box) const
{
    const QString edited = BoxText(box);
    if (edited == m_shown)
        return m_stored;
    if (!isCut())
        return MapOntoStored(m_stored, m_shown, edited);
    QString text = MapOntoStored(m_stored.left(m_shownEnd), m_shown, edited, TypedBreak(m_stored));
    text += QStringView(m_stored).mid(m_shownEnd);
    return text;
}

} // namespace kv
