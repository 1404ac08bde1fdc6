#include "Settings.h"

#include "Cp1251.h"
#include "Trim.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>

namespace kv {

namespace {

constexpr int kOptionLimit = 254;
constexpr int kLanguageLimit = 998;

// Names and values lose spaces and tabs at both ends, as text or as bytes.
constexpr Blanks IniBlanks = Blanks::SpacesAndTabs;

// Names match without regard to case in Qt's case folding, not in the title fold: ё and е are
// different letters in a name.
QString foldName(QStringView name)
{
    return TrimmedView(name, IniBlanks).toString().toCaseFolded();
}

// The bytes of Windows-1251 agree with ASCII below 0x80, and every byte is one character, so a
// line is cut into its parts as bytes; only names and values are decoded.
qsizetype indexOfByte(QByteArrayView s, char c)
{
    const void* at = s.isEmpty() ? nullptr : std::memchr(s.data(), c, size_t(s.size()));
    return at ? static_cast<const char*>(at) - s.data() : -1;
}

// One line of the file: [begin, end) is its text, [end, next) its line break ("", "\n" or
// "\r\n"); a section line's name is what stands between its brackets, a key line's name what
// stands before its first '=' and its value what follows it, blanks trimmed, quotes kept.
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
    bool blank = true;
    QByteArrayView name;
    QByteArrayView value;
};

void classify(QByteArrayView text, IniLine& line)
{
    const QByteArrayView t = TrimmedView(text, IniBlanks);
    line.blank = t.isEmpty();
    if (t.startsWith('[')) {
        const qsizetype close = indexOfByte(t, ']');
        if (close > 0) {
            line.kind = IniLine::Section;
            line.name = t.sliced(1, close - 1);
        }
        return;
    }
    if (t.startsWith(';'))
        return;
    const qsizetype eq = indexOfByte(t, '=');
    if (eq < 0)
        return;
    line.kind = IniLine::Key;
    line.name = t.first(eq);
    line.value = TrimmedView(t.sliced(eq + 1), IniBlanks);
}

// Hands every line to `visit` in order, until it returns false.
template <typename Visit> void forEachLine(QByteArrayView bytes, Visit&& visit)
{
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        IniLine line;
        line.begin = pos;
        const qsizetype nl = indexOfByte(bytes.sliced(pos), '\n');
        line.end = nl < 0 ? bytes.size() : pos + nl;
        line.next = nl < 0 ? bytes.size() : line.end + 1;
        if (line.end > line.begin && bytes[line.end - 1] == '\r')
            --line.end;
        classify(bytes.sliced(line.begin, line.end - line.begin), line);
        pos = line.next;
        if (!visit(line))
            return;
    }
}

QString foldBytes(QByteArrayView name)
{
    return fromCp1251(TrimmedView(name, IniBlanks)).toCaseFolded();
}

// A name as the file holds it matches a wanted (folded) name. Folding keeps the length of every
// Windows-1251 character, and folds ASCII within ASCII and nothing else into it, so names are
// mostly told apart without decoding them.
bool sameName(QByteArrayView stored, const QString& wanted)
{
    const QByteArrayView trimmed = TrimmedView(stored, IniBlanks);
    if (trimmed.size() != wanted.size())
        return false;
    for (const QChar c : wanted) {
        if (c.unicode() >= 0x80)
            return foldBytes(trimmed) == wanted;
    }
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const auto b = static_cast<unsigned char>(trimmed[i]);
        const char16_t folded = b >= 'A' && b <= 'Z' ? char16_t(b - 'A' + 'a') : char16_t(b);
        if (b >= 0x80 || folded != wanted[i].unicode())
            return false;
    }
    return true;
}

QByteArrayView unquoteBytes(QByteArrayView value)
{
    if (value.size() >= 2) {
        const char first = value.front();
        if ((first == '"' || first == '\'') && value.back() == first)
            return value.sliced(1, value.size() - 2);
    }
    return value;
}

// Where a key lives: the first section of that name, and the first line of the key in it.
struct Location
{
    std::optional<IniLine> section;
    std::optional<IniLine> key;
    qsizetype lastFilledNext = 0; // the end of the section's last non-blank line, the header included
    bool endsFilled = false;      // the file's last line is not blank (known when the section is missing)
};

// `wantedSection` and `wantedKey` as foldName() gives them.
Location locate(QByteArrayView bytes, const QString& wantedSection, const QString& wantedKey)
{
    Location loc;
    forEachLine(bytes, [&](const IniLine& line) {
        loc.endsFilled = !line.blank;
        if (line.kind == IniLine::Section) {
            if (loc.section)
                return false;
            if (sameName(line.name, wantedSection)) {
                loc.section = line;
                loc.lastFilledNext = line.next;
            }
            return true;
        }
        if (!loc.section)
            return true;
        if (!line.blank)
            loc.lastFilledNext = line.next;
        if (line.kind == IniLine::Key && sameName(line.name, wantedKey)) {
            loc.key = line;
            return false;
        }
        return true;
    });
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
    const QStringView s = TrimmedView(section, IniBlanks);
    const QStringView k = TrimmedView(key, IniBlanks);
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

// The value of a key as the file holds it, cut to `limit` characters.
QString valueText(const IniLine& key, qsizetype limit)
{
    const QByteArrayView value = unquoteBytes(key.value);
    return fromCp1251(value.first(std::min(value.size(), limit)));
}

// What tells one state of a file from another.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& other) const
    {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return device == other.device && inode == other.inode && size == other.size &&
               same(modified, other.modified) && same(changed, other.changed);
    }
};

// The stamp of a regular file; nullopt for anything else (a folder, a FIFO or a device is never
// read) and for a missing file.
std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// File times come from a clock that moves in ticks of a few milliseconds: a file read in the
// tick it was changed in may change again without its stamp showing it. Such a reading is used
// once and read again next time.
bool settled(const FileStamp& stamp)
{
    constexpr qint64 TickNs = 50'000'000;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowNs = qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    const qint64 changedNs = qint64(stamp.changed.tv_sec) * 1'000'000'000 + stamp.changed.tv_nsec;
    const qint64 modifiedNs = qint64(stamp.modified.tv_sec) * 1'000'000'000 + stamp.modified.tv_nsec;
    return nowNs - std::max(changedNs, modifiedNs) > TickNs;
}

// The files read so far, each with its bytes as last read and where the keys asked for were
// found in them, so that a file is read once per change and scanned once per key. Shared by
// every reader of the process.
class IniCache
{
public:
    static IniCache& instance()
    {
        static IniCache cache;
        return cache;
    }

    // The value of the key in the file as it is now; nullopt when the file cannot be read or
    // holds no such key.
    std::optional<QString> value(const QString& path, const FileStamp& stamp, const QString& section,
                                 const QString& key, int limit)
    {
        std::lock_guard lock(m_mutex);
        File* file = current(path, stamp);
        if (!file)
            return std::nullopt;
        const QString wanted = QString::number(section.size()) + u':' + section + key;
        auto known = file->found.find(wanted);
        if (known == file->found.end()) {
            const Location loc = locate(file->bytes, section, key);
            std::optional<IniLine> line;
            if (loc.key)
                line = *loc.key;
            known = file->found.emplace(wanted, line).first;
        }
        if (!known->second)
            return std::nullopt;
        return valueText(*known->second, limit);
    }

    // The file's bytes when they are known to be what it holds now.
    std::optional<QByteArray> settledBytes(const QString& path, const FileStamp& stamp)
    {
        std::lock_guard lock(m_mutex);
        const auto known = m_files.find(path);
        if (known == m_files.end() || !(known->second.stamp == stamp) || !known->second.settled)
            return std::nullopt;
        return known->second.bytes;
    }

    // This program has just written `bytes` to the file (nullopt: it tried and failed).
    void written(const QString& path, const std::optional<QByteArray>& bytes)
    {
        std::lock_guard lock(m_mutex);
        m_files.erase(path);
        const std::optional<FileStamp> stamp = stampOf(path);
        if (!bytes || !stamp || m_files.size() >= MaxFiles)
            return;
        // Checked against the file at the next reading, as any change of a moment ago.
        File& file = m_files[path];
        file.stamp = *stamp;
        file.bytes = *bytes;
        file.settled = false;
    }

private:
    static constexpr std::size_t MaxFiles = 8;
    struct File
    {
        FileStamp stamp;
        bool settled = false;
        QByteArray bytes;
        // Lines found hold views into `bytes`.
        std::unordered_map<QString, std::optional<IniLine>> found;
    };

    // The file's entry, read again when the file has changed; nullptr when it cannot be read.
    File* current(const QString& path, const FileStamp& stamp)
    {
        auto known = m_files.find(path);
        if (known != m_files.end() && known->second.stamp == stamp && known->second.settled)
            return &known->second;
        std::optional<QByteArray> bytes = readWholeFile(path);
        if (!bytes) {
            m_files.erase(path);
            return nullptr;
        }
        if (known != m_files.end() && known->second.stamp == stamp && known->second.bytes == *bytes) {
            // Changed a moment ago, and as it was read then.
            known->second.settled = settled(stamp);
            return &known->second;
        }
        if (known == m_files.end() && m_files.size() >= MaxFiles)
            m_files.clear();
        File& file = m_files[path];
        file.stamp = stamp;
        file.settled = settled(stamp);
        file.found.clear();
        file.bytes = std::move(*bytes);
        return &file;
    }

    std::mutex m_mutex;
    std::unordered_map<QString, File> m_files;
};

std::optional<QString> readValue(const QString& path, const QString& section, const QString& key, int limit)
{
    const std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp)
        return std::nullopt;
    return IniCache::instance().value(path, *stamp, foldName(section), foldName(key), limit);
}

} // namespace

QString ReadIniValue(const QString& path, const QString& section, const QString& key,
                     const QString& defaultValue, int limit)
{
    limit = std::max(limit, 0);
    QString result = defaultValue;
    if (!TrimmedView(section, IniBlanks).isEmpty() && !TrimmedView(key, IniBlanks).isEmpty()) {
        if (std::optional<QString> value = readValue(path, section, key, limit))
            result = std::move(*value);
    }
    result.truncate(limit);
    return result;
}

bool WriteIniValue(const QString& path, const QString& section, const QString& key, const QString& value)
{
    if (!writable(section, key, value))
        return false;

    QByteArray old;
    const std::optional<FileStamp> stamp = stampOf(path);
    if (std::optional<QByteArray> known =
            stamp ? IniCache::instance().settledBytes(path, *stamp) : std::nullopt) {
        old = std::move(*known);
    } else if (QFileInfo::exists(path)) {
        auto bytes = readWholeFile(path);
        if (!bytes)
            return false;
        old = std::move(*bytes);
    }

    const qsizetype firstBreak = old.indexOf('\n');
    const QByteArray eol = (firstBreak > 0 && old[firstBreak - 1] == '\r') || firstBreak < 0 ? "\r\n" : "\n";
    const QByteArray keyLine = toCp1251(QString(key + u'=' + value));

    const Location loc = locate(old, foldName(section), foldName(key));

    QByteArray out;
    out.reserve(old.size() + keyLine.size() + section.size() + 16);
    if (loc.key) {
        out.append(old.first(loc.key->begin));
        out.append(keyLine);
        out.append(old.sliced(loc.key->end));
    } else if (loc.section) {
        out.append(old.first(loc.lastFilledNext));
        endLine(out, eol);
        out.append(keyLine);
        out.append(eol);
        out.append(old.sliced(loc.lastFilledNext));
    } else {
        out = old;
        if (!out.isEmpty())
            endLine(out, eol);
        if (loc.endsFilled)
            out.append(eol);
        out.append('[');
        out.append(toCp1251(section));
        out.append(']');
        out.append(eol);
        out.append(keyLine);
        out.append(eol);
    }
    const bool written = WriteFileWhole(path, out);
    IniCache::instance().written(path, written ? std::optional<QByteArray>(out) : std::nullopt);
    return written;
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
