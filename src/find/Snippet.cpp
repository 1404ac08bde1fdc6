/*
 * Builds the text shown for a found entry. MarkWords marks each place where a folded word occurs;
 * Snippet cuts a one-line piece around the first match and marks it. MarkedText::html wraps each
 * mark in bold and escapes the rest, and all of them compare words against FoldText of the text.
 */
#include "find/Snippet.h"

#include "find/Fold.h"

#include <algorithm>

namespace kv {

namespace {

constexpr QChar Ellipsis(0x2026);
// How much of the text before the first match the piece shows.
constexpr qsizetype Lead = 30;

// Finds every occurrence of each non-empty word, overlapping ones included, then sorts them by
// start and merges them, so the marks come out ordered and disjoint, as html() walks them.
QList<MarkedText::Mark> marksIn(const QString& folded, const QStringList& words)
{
    QList<MarkedText::Mark> found;
    for (const QString& word : words) {
        if (word.isEmpty())
            continue;
        for (qsizetype at = folded.indexOf(word); at >= 0; at = folded.indexOf(word, at + 1))
            found.append({at, word.size()});
    }
    std::sort(found.begin(), found.end(),
              [](const MarkedText::Mark& a, const MarkedText::Mark& b) { return a.start < b.start; });
    // Overlapping and touching places become one.
    QList<MarkedText::Mark> merged;
    for (const MarkedText::Mark& mark : std::as_const(found)) {
        // Touching marks merge too: a mark at 2 of length 3 and one at 5 of length 2 become one
        // mark at 2 of length 5.
        if (!merged.isEmpty() && mark.start <= merged.last().start + merged.last().length) {
            const qsizetype end =
                std::max(merged.last().start + merged.last().length, mark.start + mark.length);
            merged.last().length = end - merged.last().start;
        } else {
            merged.append(mark);
        }
    }
    return merged;
}

bool isBlank(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

} // namespace

QString MarkedText::html() const
{
    QString out;
    qsizetype at = 0;
    for (const Mark& mark : marks) {
        out += text.mid(at, mark.start - at).toHtmlEscaped();
        out +=
            QLatin1String("<b>") + text.mid(mark.start, mark.length).toHtmlEscaped() + QLatin1String("</b>");
        at = mark.start + mark.length;
    }
    out += text.mid(at).toHtmlEscaped();
    return out;
}

MarkedText MarkWords(const QString& text, const QStringList& words)
{
    return {text, marksIn(FoldText(text), words)};
}

MarkedText Snippet(const QString& text, const QStringList& words, qsizetype width)
{
    const QString folded = FoldText(text);
    qsizetype first = -1;
    for (const QString& word : words) {
        const qsizetype at = word.isEmpty() ? -1 : folded.indexOf(word);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }

    // The piece starts Lead characters before the first match, or at 0 when nothing matched: with
    // width 80 and a match at 100 it spans 70 to 150.
    qsizetype begin = first < 0 ? 0 : std::max<qsizetype>(0, first - Lead);
    qsizetype end = std::min(text.size(), begin + width);
    // Whole words at both ends where a blank is near.
    if (begin > 0) {
        qsizetype blank = begin;
        // Moves the start forward to just after a blank, but only when one lies before the first
        // match, so the match itself stays in the piece.
        while (blank < first && !isBlank(text.at(blank - 1)))
            ++blank;
        if (blank < first)
            begin = blank;
    }
    if (end < text.size()) {
        qsizetype blank = end;
        // Moves the end back to a blank only while the piece stays longer than half the width; a
        // long unbroken run keeps the hard cut.
        while (blank > begin + width / 2 && !isBlank(text.at(blank)))
            --blank;
        if (blank > begin + width / 2)
            end = blank;
    }
    // Never cut a surrogate pair in two.
    if (begin > 0 && text.at(begin).isLowSurrogate())
        --begin;
    if (end < text.size() && end > begin && text.at(end).isLowSurrogate())
        ++end;

    // One line: every run of blanks and line breaks becomes one space, in both forms alike.
    QString piece;
    QString foldedPiece;
    // Positions in folded are used as positions in text, which relies on FoldText keeping each
    // character's length; both pieces collapse blanks alike, so marks found in foldedPiece fit
    // piece.
    for (qsizetype i = begin; i < end; ++i) {
        if (!isBlank(text.at(i))) {
            piece += text.at(i);
            foldedPiece += folded.at(i);
        } else if (!piece.endsWith(u' ')) {
            piece += u' ';
            foldedPiece += u' ';
        }
    }
    MarkedText result{piece, marksIn(foldedPiece, words)};
    if (begin > 0) {
        result.text.prepend(Ellipsis);
        // The leading ellipsis is one character, so each mark moves one place right.
        for (MarkedText::Mark& mark : result.marks)
            ++mark.start;
    }
    if (end < text.size())
        result.text.append(Ellipsis);
    return result;
}

} // namespace kv
