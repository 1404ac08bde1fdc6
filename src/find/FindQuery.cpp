/*
 * Turns typed text into a FindQuery. Blanks and control characters become spaces, FoldText folds
 * the result, and it is split into words. The phrase rejoins the words with single spaces, marks
 * keeps each distinct word once in typed order, and words keeps their UTF-8 forms longest first,
 * leaving out any that lies inside another.
 */
#include "find/FindQuery.h"

#include "find/Fold.h"

#include <algorithm>

namespace kv {

FindQuery FindQuery::parse(const QString& text)
{
    FindQuery query;
    // Control characters cannot be typed and never match; blanks of every kind part words.
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text)
        cleaned += (c.isSpace() || c.category() == QChar::Other_Control) ? QChar(u' ') : c;
    const QStringList typed = FoldText(cleaned).split(u' ', Qt::SkipEmptyParts);
    if (typed.isEmpty())
        return query;

    query.phrase = typed.join(u' ').toStdString();
    for (const QString& word : typed) {
        if (!query.marks.contains(word))
            query.marks << word;
    }
    QStringList kept = query.marks;
    // Longest first, so each word is checked only against kept words it could lie in: "cab" then
    // "ab" keeps only "cab".
    std::stable_sort(kept.begin(), kept.end(), [](const QString& a, const QString& b) {
        return a.toUtf8().size() > b.toUtf8().size();
    });
    for (const QString& word : kept) {
        const std::string utf8 = word.toStdString();
        const bool inside =
            std::any_of(query.words.begin(), query.words.end(),
                        [&](const std::string& longer) { return longer.find(utf8) != std::string::npos; });
        if (!inside)
            query.words.push_back(utf8);
    }
    return query;
}

} // namespace kv
