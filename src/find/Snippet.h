#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kv {

// A stretch of text with the places of the words looked for.
struct MarkedText
{
    struct Mark
    {
        qsizetype start;
        qsizetype length;
        bool operator==(const Mark&) const = default;
    };
    QString text;
    QList<Mark> marks; // in order, not overlapping

    // The text as HTML, the marked stretches in bold.
    QString html() const;
};

// Every place in `text` where one of the folded `words` stands, letter case ignored (FoldText).
MarkedText MarkWords(const QString& text, const QStringList& words);
// A short piece of `text` around the first place one of `words` stands (its beginning when none
// does), on one line, cut at blanks with "…" where text was left out, the words marked.
MarkedText Snippet(const QString& text, const QStringList& words, qsizetype width = 110);

} // namespace kv
