#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace kv {

// What the user typed into find anywhere, made ready for the index: the words, folded, each of
// which must appear in an entry's title or text.
struct FindQuery
{
    // Folded UTF-8, longest first; a word that lies inside another is left out, since the longer
    // one brings it along.
    std::vector<std::string> words;
    // The whole query folded, blanks collapsed to one space: a title that begins with it ranks
    // first.
    std::string phrase;
    // Every word typed, folded, as text: what is marked in the titles and texts shown.
    QStringList marks;

    static FindQuery parse(const QString& text);
    bool isEmpty() const { return words.empty(); }
};

} // namespace kv
