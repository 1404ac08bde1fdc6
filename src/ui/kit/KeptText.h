#pragma once

#include "services/StoredText.h"

#include <QString>

class QPlainTextEdit;

namespace kv {

// The text of a multi-line box as the catalog holds it. A QPlainTextEdit turns CR LF, a lone
// CR and a lone LF alike into its own paragraph breaks, and its toPlainText() also turns no-break
// spaces into spaces, so what the box gives back is a display, not the stored text. KeptText
// remembers the exact text put into the box and maps what the box holds now back onto it:
// every character the user left alone comes back as stored, line breaks included; a break the
// user typed takes the stored text's first kind of break (CR LF when it has none).
//
// A box lays a paragraph out whole, and a text of megabytes would hold the window for many
// seconds: the box shows at most ShownLimit characters of the stored text, and the rest, which
// the user cannot change, comes back after what the box holds.
class KeptText
{
public:
    static constexpr qsizetype ShownLimit = 64 * 1024;

    // Shows `stored` in the box and remembers it (a null text stays null while untouched).
    void show(QPlainTextEdit* box, const QString& stored);
    // The box's current text with the stored characters that the user did not touch.
    QString textOf(const QPlainTextEdit* box) const;
    const QString& stored() const { return m_stored; }
    // The stored text has more than the box shows.
    bool isCut() const { return m_shownEnd < m_stored.size(); }

private:
    QString m_stored;
    qsizetype m_shownEnd = 0; // the stored characters [0, m_shownEnd) are in the box
    QString m_shown;          // the box's text right after show(), in the BoxText form
};

// The box's text with nothing normalised but its paragraph breaks, which come back as '\n'.
QString BoxText(const QPlainTextEdit* box);

} // namespace kv
