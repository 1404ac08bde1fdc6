#include "services/StoredText.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kv {

namespace {

constexpr QChar ParagraphBreak = QChar::ParagraphSeparator;
constexpr QChar BeginningOfFrame(0xfdd0);
constexpr QChar EndOfFrame(0xfdd1);

// Beyond this many inserted and deleted characters the diff gives up and treats the whole
// changed stretch as retyped; its memory grows with the square of the count (4 MB here).
constexpr qsizetype MaxEdits = 1000;

// Every character the text document starts a new paragraph at.
bool isBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == ParagraphBreak || c == BeginningOfFrame ||
           c == EndOfFrame;
}

// One character of the box's text and the stored characters it stands for.
struct Unit
{
    qsizetype start = 0;
    qsizetype length = 0;
};

// The stored text cut into what the box shows for it: CR LF is one break, everything else one
// character. `display` receives the text the box is expected to show.
std::vector<Unit> unitsOf(const QString& stored, QString& display)
{
    std::vector<Unit> units;
    units.reserve(size_t(stored.size()));
    display.clear();
    display.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size();) {
        const QChar c = stored.at(i);
        if (c == QLatin1Char('\r') && i + 1 < stored.size() && stored.at(i + 1) == QLatin1Char('\n')) {
            units.push_back({i, 2});
            display += QLatin1Char('\n');
            i += 2;
            continue;
        }
        units.push_back({i, 1});
        display += isBreak(c) ? QLatin1Char('\n') : c;
        ++i;
    }
    return units;
}

// For every character of `b`, the index of the character of `a` it keeps, or -1 where it was
// inserted (Myers' shortest edit script). nullopt when more than MaxEdits edits separate them.
std::optional<std::vector<qsizetype>> matchCharacters(QStringView a, QStringView b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    const qsizetype limit = std::min(n + m, MaxEdits);
    const qsizetype offset = limit + 1;
    std::vector<qsizetype> v(size_t(2 * limit + 3), 0);
    // trace[d][k + d]: the furthest x on diagonal k after d edits.
    std::vector<std::vector<int>> trace;

    qsizetype edits = -1;
    for (qsizetype d = 0; d <= limit && edits < 0; ++d) {
        for (qsizetype k = -d; k <= d; k += 2) {
            qsizetype x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                              ? v[size_t(offset + k + 1)]
                              : v[size_t(offset + k - 1)] + 1;
            qsizetype y = x - k;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                edits = d;
                break;
            }
        }
        std::vector<int>& step = trace.emplace_back(size_t(2 * d + 1));
        for (qsizetype k = -d; k <= d; ++k)
            step[size_t(k + d)] = int(v[size_t(offset + k)]);
    }
    if (edits < 0)
        return std::nullopt;

    std::vector<qsizetype> kept(size_t(m), -1);
    qsizetype x = n;
    qsizetype y = m;
    for (qsizetype d = edits; d > 0; --d) {
        const std::vector<int>& previous = trace[size_t(d - 1)];
        const auto at = [&previous, d](qsizetype k) { return qsizetype(previous[size_t(k + d - 1)]); };
        const qsizetype k = x - y;
        const qsizetype previousK = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
        const qsizetype previousX = at(previousK);
        const qsizetype previousY = previousX - previousK;
        // The run of equal characters that followed the edit.
        while (x > previousX && y > previousY) {
            --x;
            --y;
            kept[size_t(y)] = x;
        }
        x = previousX;
        y = previousY;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        kept[size_t(y)] = x;
    }
    return kept;
}

void appendTyped(QString& result, QStringView typed, const QString& lineBreak)
{
    for (const QChar c : typed) {
        if (c == QLatin1Char('\n'))
            result += lineBreak;
        else
            result += c;
    }
}

QString mapOnto(const QString& stored, const QString& shown, const QString& edited, const QString& lineBreak)
{
    QString display;
    const std::vector<Unit> units = unitsOf(stored, display);
    QString result;
    if (display != shown) {
        // The box showed something else than expected: only an untouched text can be given back.
        appendTyped(result, edited, lineBreak);
        return result;
    }

    // The stretches both ends share need no diff. Where an edit could be placed more than one
    // way (a line typed next to a line break), the stored characters are matched as late as
    // they can be: a break stays with the untouched text after it. So the end is taken first,
    // and the diff runs from the end.
    const qsizetype shortest = std::min(shown.size(), edited.size());
    qsizetype suffix = 0;
    while (suffix < shortest && shown.at(shown.size() - 1 - suffix) == edited.at(edited.size() - 1 - suffix))
        ++suffix;
    qsizetype prefix = 0;
    while (prefix < shortest - suffix && shown.at(prefix) == edited.at(prefix))
        ++prefix;

    const auto storedOf = [&](qsizetype from, qsizetype to) { // units [from, to)
        return from >= to
                   ? QStringView()
                   : QStringView(stored).mid(units[size_t(from)].start, units[size_t(to - 1)].start +
                                                                            units[size_t(to - 1)].length -
                                                                            units[size_t(from)].start);
    };

    result.reserve(stored.size() + edited.size() - shown.size());
    result += storedOf(0, prefix);
    const QStringView before = QStringView(shown).mid(prefix, shown.size() - prefix - suffix);
    const QStringView after = QStringView(edited).mid(prefix, edited.size() - prefix - suffix);
    QString beforeReversed = before.toString();
    QString afterReversed = after.toString();
    std::reverse(beforeReversed.begin(), beforeReversed.end());
    std::reverse(afterReversed.begin(), afterReversed.end());
    if (const std::optional<std::vector<qsizetype>> kept = matchCharacters(beforeReversed, afterReversed)) {
        for (qsizetype i = 0; i < after.size(); ++i) {
            const qsizetype reversed = (*kept)[size_t(after.size() - 1 - i)];
            const qsizetype from = reversed < 0 ? -1 : before.size() - 1 - reversed;
            if (from < 0)
                appendTyped(result, after.mid(i, 1), lineBreak);
            else
                result += storedOf(prefix + from, prefix + from + 1);
        }
    } else {
        appendTyped(result, after, lineBreak);
    }
    result += storedOf(shown.size() - suffix, shown.size());
    return result;
}

} // namespace

QString TypedBreak(const QString& stored)
{
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored.at(i) == QLatin1Char('\n'))
            return QStringLiteral("\n");
        if (stored.at(i) == QLatin1Char('\r'))
            return i + 1 < stored.size() && stored.at(i + 1) == QLatin1Char('\n') ? QStringLiteral("\r\n")
                                                                                  : QStringLiteral("\r");
    }
    return QStringLiteral("\r\n");
}

qsizetype ShownEnd(const QString& stored, qsizetype limit)
{
    if (stored.size() <= limit)
        return stored.size();
    qsizetype end = limit;
    if (end > 0 && ((stored.at(end - 1) == QLatin1Char('\r') && stored.at(end) == QLatin1Char('\n')) ||
                    (stored.at(end - 1).isHighSurrogate() && stored.at(end).isLowSurrogate())))
        --end;
    return end;
}

QString MapOntoStored(const QString& stored, const QString& shown, const QString& edited,
                      const QString& lineBreak)
{
    if (edited == shown)
        return stored;
    return mapOnto(stored, shown, edited, lineBreak);
}

} // namespace kv
