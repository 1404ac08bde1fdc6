#include "Settings.h"

#include "Cp1251.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

namespace kv {

namespace {

constexpr int kOptionLimit = 254;
constexpr int kLanguageLimit = 998;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

QString foldName(QStringView name)
{
    return trimBlanks(name).toString().toCaseFolded();
}

// One line of the file as bytes: [begin, end) is its text, [end, next) its line break ("", "\n"
// or "\r\n").
struct IniLine
{
    enum Kind
    {
        Other,
        Section,
        Key
    };

    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
    Kind kind = Other;
    QString name; // folded section or key name
    QString value;
    QString text;
};

std::vector<IniLine> splitLines(const QByteArray& bytes)
{
    std::vector<IniLine> lines;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        IniLine line;
        line.begin = pos;
        qsizetype nl = bytes.indexOf('\n', pos);
        line.next = nl < 0 ? bytes.size() : nl + 1;
        line.end = nl < 0 ? bytes.size() : nl;
        if (line.end > line.begin && bytes[line.end - 1] == '\r')
            --line.end;
        pos = line.next;
        lines.push_back(std::move(line));
    }
    return lines;
}

void classify(const QByteArray& bytes, IniLine& line)
{
    line.text = fromCp1251(QByteArrayView(bytes).sliced(line.begin, line.end - line.begin));
    const QStringView t = trimBlanks(line.text);
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            line.kind = IniLine::Section;
            line.name = foldName(t.sliced(1, close - 1));
        }
        return;
    }
    if (t.startsWith(u';'))
        return;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0)
        return;
    line.kind = IniLine::Key;
    line.name = foldName(t.first(eq));
    line.value = trimBlanks(t.sliced(eq + 1)).toString();
}

// Where a key lives: the first section of that name, and the first line of the key in it.
struct Location
{
    std::optional<size_t> section;
    std::optional<size_t> key;
    size_t lastFilled = 0; // last non-blank line of the section, the header included
};

Location locate(const QByteArray& bytes, std::vector<IniLine>& lines, const QString& section,
                const QString& key)
{
    Location loc;
    const QString wantedSection = foldName(section);
    const QString wantedKey = foldName(key);
    for (size_t i = 0; i < lines.size(); ++i) {
        IniLine& line = lines[i];
        classify(bytes, line);
        if (line.kind == IniLine::Section) {
            if (loc.section)
                break;
            if (line.name == wantedSection) {
                loc.section = i;
                loc.lastFilled = i;
            }
            continue;
        }
        if (!loc.section)
            continue;
        if (!trimBlanks(line.text).isEmpty())
            loc.lastFilled = i;
        if (line.kind == IniLine::Key && line.name == wantedKey) {
            loc.key = i;
            break;
        }
    }
    return loc;
}

std::optional<QByteArray> readWholeFile(const QString& path)
{
    // Only regular files: a folder, a FIFO or a device is never read.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QString unquote(QStringView value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            value = value.sliced(1, value.size() - 2);
    }
    return value.toString();
}

bool hasLineBreakOrNul(QStringView s)
{
    for (const QChar c : s) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    }
    return false;
}

// Names that would not read back as written are refused rather than written.
bool writable(QStringView section, QStringView key, QStringView value)
{
    const QStringView s = trimBlanks(section);
    const QStringView k = trimBlanks(key);
    return !s.isEmpty() && !k.isEmpty() && !s.contains(u']') && !k.contains(u'=') && !k.startsWith(u'[') &&
           !k.startsWith(u';') && !hasLineBreakOrNul(section) && !hasLineBreakOrNul(key) &&
           !hasLineBreakOrNul(value);
}

// Ends the last line of `out` if it is not ended yet. A lone CR at the end of the file already
// ends its line for the reader; it only gets its LF, or the line would read as holding a CR.
void endLine(QByteArray& out, const QByteArray& eol)
{
    if (out.endsWith('\r'))
        out.append('\n');
    else if (!out.endsWith('\n'))
        out.append(eol);
}

// The leading decimal number of the text: optional sign, digits, optional fraction.
std::optional<double> leadingNumber(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const auto isDigit = [&](qsizetype at) {
        return at < text.size() && text[at] >= u'0' && text[at] <= u'9';
    };
    qsizetype digits = 0;
    while (isDigit(i)) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == u'.') {
        qsizetype j = i + 1;
        while (isDigit(j)) {
            ++j;
            ++digits;
        }
        if (digits > 0)
            i = j;
    }
    if (digits == 0)
        return std::nullopt;
    // The C locale gives an infinity, not 0, for a number too long for a double.
    return QLocale::c().toDouble(text.first(i));
}

} // namespace

QString ReadIniValue(const QString& path, const QString& section, const QString& key,
                     const QString& defaultValue, int limit)
{
    limit = std::max(limit, 0);
    QString result = defaultValue;
    if (!trimBlanks(section).isEmpty() && !trimBlanks(key).isEmpty()) {
        if (const auto bytes = readWholeFile(path)) {
            auto lines = splitLines(*bytes);
            const Location loc = locate(*bytes, lines, section, key);
            if (loc.key)
                result = unquote(lines[*loc.key].value);
        }
    }
    result.truncate(limit);
    return result;
}

bool WriteIniValue(const QString& path, const QString& section, const QString& key, const QString& value)
{
    if (!writable(section, key, value))
        return false;

    QByteArray old;
    if (QFileInfo::exists(path)) {
        auto bytes = readWholeFile(path);
        if (!bytes)
            return false;
        old = std::move(*bytes);
    }

    const qsizetype firstBreak = old.indexOf('\n');
    const QByteArray eol = (firstBreak > 0 && old[firstBreak - 1] == '\r') || firstBreak < 0 ? "\r\n" : "\n";
    const QByteArray keyLine = toCp1251(QString(key + u'=' + value));

    auto lines = splitLines(old);
    const Location loc = locate(old, lines, section, key);

    QByteArray out;
    out.reserve(old.size() + keyLine.size() + section.size() + 16);
    if (loc.key) {
        const IniLine& line = lines[*loc.key];
        out.append(old.first(line.begin));
        out.append(keyLine);
        out.append(old.sliced(line.end));
    } else if (loc.section) {
        const IniLine& after = lines[loc.lastFilled];
        out.append(old.first(after.next));
        endLine(out, eol);
        out.append(keyLine);
        out.append(eol);
        out.append(old.sliced(after.next));
    } else {
        out = old;
        if (!out.isEmpty())
            endLine(out, eol);
        if (!lines.empty() && !trimBlanks(lines.back().text).isEmpty())
            out.append(eol);
        out.append('[');
        out.append(toCp1251(section));
        out.append(']');
        out.append(eol);
        out.append(keyLine);
        out.append(eol);
    }
    return WriteFileWhole(path, out);
}

Settings::Settings(QString programFolder, QString languageFolder)
    : m_folder(std::move(programFolder)), m_languageFolder(std::move(languageFolder))
{
}

QString Settings::optionsPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("Options.ini"));
}

QString Settings::languagePath() const
{
    return QDir(m_languageFolder.isEmpty() ? m_folder : m_languageFolder)
        .filePath(QStringLiteral("Language.ini"));
}

QString Settings::ReadOption(const QString& key, const QString& defaultValue) const
{
    return ReadIniValue(optionsPath(), QStringLiteral("Main"), key, defaultValue, kOptionLimit);
}

void Settings::WriteOption(const QString& key, const QString& value) const
{
    WriteIniValue(optionsPath(), QStringLiteral("Main"), key, value);
}

QString Settings::ReadLanguageText(const QString& key, const QString& defaultValue) const
{
    return ReadIniValue(languagePath(), QStringLiteral("Баклуша"), key, defaultValue, kLanguageLimit);
}

double ReadNumber(const QString& text)
{
    return leadingNumber(text).value_or(0.0);
}

int ReadInteger(const QString& text)
{
    const double x = ReadNumber(text);
    double r = std::floor(x);
    const double frac = x - r;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

bool ReadBoolean(const QString& text, bool fallback)
{
    if (text.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    if (const auto n = leadingNumber(text))
        return *n != 0.0;
    return fallback;
}

} // namespace kv
