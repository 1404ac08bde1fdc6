#pragma once

#include <QString>

namespace kv {

// Maps `edited` (a text box's text, its paragraph breaks as '\n') onto `stored`, which the box
// showed as `shown`: the characters that `edited` keeps of `shown` (by a character diff) are
// replaced by the stored characters they stand for, and a break the user typed becomes
// `lineBreak`. Where `edited` equals `shown` the result is `stored` itself.
QString MapOntoStored(const QString& stored, const QString& shown, const QString& edited,
                      const QString& lineBreak);
// The kind of line break a break typed into `stored` takes: its first break, CR LF when it has none.
QString TypedBreak(const QString& stored);

// Where a box's part of `stored` ends: at most `limit` characters, never inside a CR LF or a
// surrogate pair.
qsizetype ShownEnd(const QString& stored, qsizetype limit);

// MapOntoStored with a typed break taking the stored text's own kind.
inline QString MapOntoStored(const QString& stored, const QString& shown, const QString& edited)
{
    return MapOntoStored(stored, shown, edited, TypedBreak(stored));
}

} // namespace kv
