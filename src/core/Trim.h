#pragma once

#include <QString>
#include <QStringView>

namespace kv {

// Which characters count as blanks at the ends of a text. Titles and update list lines lose
// spaces only (a tab there is part of the text); names and values in INI files lose tabs too.
enum class Blanks
{
    Spaces,
    SpacesAndTabs
};

// `s` without the blanks at both ends, for any view (QStringView, QByteArrayView, ...).
template <typename View> View TrimmedView(View s, Blanks blanks)
{
    const auto blank = [blanks](auto c) {
        return c == u' ' || (c == u'\t' && blanks == Blanks::SpacesAndTabs);
    };
    qsizetype first = 0;
    qsizetype end = s.size();
    while (first < end && blank(s[first]))
        ++first;
    while (end > first && blank(s[end - 1]))
        --end;
    return s.sliced(first, end - first);
}

// A title or a list line with the spaces at both ends removed; other white space stays.
inline QString TrimBlanks(const QString& text)
{
    const QStringView trimmed = TrimmedView(QStringView(text), Blanks::Spaces);
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

} // namespace kv
