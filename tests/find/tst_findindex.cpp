/*
 * Tests the find layer of the catalog: case folding over the scalar and wider fold paths, the
 * plain and AVX2 word scanners, query parsing, rank-ordered search results, index loading by
 * several threads, catalog signatures and snippets. Catalogs are written by writeCatalog straight
 * through sqlite3 and then loaded with FindIndex::load. Hits are checked against expected(), a
 * slow reference that folds each row and tests substring containment. Fold and scan inputs are
 * placed by beforeUnreadable so that they end at a protected page, and foldFault reports any path
 * whose output differs from the wanted bytes or spills outside it. A test that picks a scan path
 * leaves it set until cleanup resets it, and LargeCatalog is built once and shared by the tests
 * that use it.
 */
#include "catalog/Catalog.h"
#include "catalog/CatalogSignature.h"
#include "catalog/CategoryTable.h"
#include "find/FindIndex.h"
#include "find/Fold.h"
#include "find/IndexStore.h"
#include "find/Snippet.h"
#include "find/WordScan.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <random>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kv;

namespace {

// One entry to write. `category` indexes CategoryTable() to choose the table, and `name` and `ref`
// are bound as ?1 and ?2. The tests later compare `name` with titleOf and `ref` with what
// readTexts returns.
struct Row
{
    int category;
    QString name;
    QString ref;
};

// Writes the rows straight into a new catalog, in one transaction.
void writeCatalog(const QString& path, const QList<Row>& rows)
{
    // The catalog is created through Catalog first; the raw connection below then inserts into the
    // tables that CategoryTable names.
    QVERIFY(Catalog(path).create().ok());
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // All inserts share one transaction, so none of them lands in the file unless the COMMIT below
    // succeeds.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const Row& row : rows) {
        // A table name cannot be bound as a parameter, so the name from CategoryTable is spliced
        // into the SQL, quoted in brackets.
        const QByteArray sql =
            "INSERT INTO [" + CategoryTable()[std::size_t(row.category)].table.toUtf8() + "] VALUES (?1, ?2)";
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr);
        const QByteArray name = row.name.toUtf8();
        const QByteArray ref = row.ref.toUtf8();
        // SQLITE_TRANSIENT makes sqlite copy the bytes, because name and ref are destroyed at the
        // end of each iteration.
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, ref.constData(), int(ref.size()), SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
    }
    QCOMPARE(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Builds `count` rows from a fixed seed, so every run sees the same data. Each title is six random
// syllables followed by its index, and each text is 150 syllables. No syllable holds a digit, so
// the trailing number can be read back and titles are unique: row 42 ends in "42" and no other
// title ends that way. The category is uniform over 0..8.
QList<Row> randomRows(int count, std::uint32_t seed)
{
    // Cyrillic and Latin in both cases, ё and Ё, accented letters, ß, blanks and commas, so
    // folding and word splitting both come into play.
    static const QStringList syllables{"ка", "Ро", "ми", "ТЕ", "зу", "вё", "ло", "Ёж", "бо", "ра", "ka",
                                       "Ro", "mi", "TE", "zu", "ve", "lo", "É",  "é",  "ß",  " ",  ", "};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, int(syllables.size()) - 1);
    std::uniform_int_distribution<int> category(0, 8);
    const auto text = [&](int syllableCount) {
        QString s;
        for (int i = 0; i < syllableCount; ++i)
            s += syllables[pick(random)];
        return s;
    };
    QList<Row> rows;
    for (int i = 0; i < count; ++i)
        rows.append({category(random), text(6) + QString::number(i), text(150)});
    return rows;
}

// What the index must find, worked out the slow way.
QSet<QString> expected(const QList<Row>& rows, const QStringList& words)
{
    QSet<QString> hits;
    for (const Row& row : rows) {
        const QString title = FoldText(row.name);
        const QString text = FoldText(row.ref);
        if (std::all_of(words.begin(), words.end(),
                        [&](const QString& w) { return title.contains(w) || text.contains(w); }))
            hits.insert(row.name);
    }
    return hits;
}

// Maps each result entry back to its title through the index; because titles are unique, the set
// has one member per entry.
QSet<QString> foundTitles(const FindIndex& index, const FindResults& results)
{
    QSet<QString> titles;
    for (const std::uint32_t entry : results.entries)
        titles.insert(index.titleOf(entry));
    return titles;
}

using detail::FoldPath;

// The fold paths from narrowest to widest, with the names used as data tags and in fault messages.
// foldFault looks a path's name up here.
const std::vector<std::pair<const char*, FoldPath>>& foldPaths()
{
    static const std::vector<std::pair<const char*, FoldPath>> paths{{"scalar", FoldPath::Scalar},
                                                                     {"SSE2", FoldPath::Sse2},
                                                                     {"AVX2", FoldPath::Avx2},
                                                                     {"AVX-512", FoldPath::Avx512}};
    return paths;
}

// A copy of `text` (up to a page) that ends where readable memory ends: reading past it faults.
char* beforeUnreadable(std::string_view text)
{
    // Maps two pages once and makes the second one unreadable, so pageEnd is the first address
    // that faults. Every call reuses this same region, so each copy overwrites the previous one
    // and stays valid only until the next call.
    static char* const pageEnd = [] {
        const long page = sysconf(_SC_PAGESIZE);
        auto* pages = static_cast<char*>(
            mmap(nullptr, std::size_t(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(pages + page, std::size_t(page), PROT_NONE);
        return pages + page;
    }();
    // The copy is aligned against the guard page. A 10-byte text starts 10 bytes before pageEnd,
    // so reading an 11th byte faults.
    char* copy = pageEnd - text.size();
    std::memcpy(copy, text.data(), text.size());
    return copy;
}

// Folds `text` the given way, from bytes that end where readable memory ends into a buffer whose
// bytes around the output must stay as they were, and once more in place; says what went wrong
// unless both give `want`.
QByteArray foldFault(FoldPath path, std::string_view text, std::string_view want)
{
    char* in = beforeUnreadable(text);
    // Marker bytes, 64 on each side of the output, catch a path that writes up to 64 bytes before
    // or after its span.
    constexpr std::size_t Margin = 64;
    std::string out(Margin + text.size() + Margin, '\x5A');
    detail::FoldUtf8On(path, in, text.size(), out.data() + Margin);
    // Only positions outside the output are judged, so folded bytes that happen to equal the
    // marker do not count as a spill. The first non-marker byte must lie at or past Margin, and
    // nothing after the output may differ.
    const bool outsideKept = out.find_first_not_of('\x5A') >= Margin &&
                             out.find_first_not_of('\x5A', Margin + text.size()) == std::string::npos;
    const std::string_view folded = std::string_view(out).substr(Margin, text.size());
    // The second fold writes over its own input, which checks in-place folding. It must run after
    // the first fold, because it destroys the input that the first fold read.
    detail::FoldUtf8On(path, in, text.size(), in);
    const std::string_view inPlace(in, text.size());
    if (folded == want && inPlace == want && outsideKept)
        return {};
    // Renders bytes as space-separated hex so that the message shows broken sequences exactly.
    const auto hex = [](std::string_view bytes) {
        return QByteArray(bytes.data(), qsizetype(bytes.size())).toHex(' ');
    };
    // Finds the display name of the path. Each path passed in by these tests is one of the four
    // listed in foldPaths.
    const char* name = std::find_if(foldPaths().begin(), foldPaths().end(), [&](const auto& p) {
                           return p.second == path;
                       })->first;
    return name + QByteArray(" folds ") + hex(text) + " to " + hex(folded) + ", in place to " + hex(inPlace) +
           ", instead of " + hex(want) + (outsideKept ? "" : "; it wrote outside its output");
}

// What a test says of a way this processor lacks; CI lists these lines.
QByteArray notRunHere(const QByteArray& way)
{
    // Gives one fixed wording for every test that is skipped because the processor lacks a path.
    return "not run on this processor: " + way;
}

using detail::ScanPath;

// One data row per word-scan path. Both rows are always added, and a test skips the row whose path
// the processor lacks.
void addScanPathRows()
{
    QTest::addColumn<ScanPath>("scan");
    QTest::newRow("plain") << ScanPath::Plain;
    QTest::newRow("AVX2") << ScanPath::Avx2;
}

// Searches look for words the way of the current row for as long as it lasts.
bool useScanPathOfRow()
{
    // Returns false without touching the scan path when the row's path is unavailable. Otherwise
    // the global path stays set until cleanup resets it after the test.
    QFETCH(ScanPath, scan);
    if (!detail::ScanPathAvailable(scan))
        return false;
    detail::SetScanPath(scan);
    return true;
}

// Nine categories' worth of random rows, large enough to be read and searched by several threads
// in rowid stretches; written and read once for the tests that share it.
struct LargeCatalog
{
    // With seed 7, 30000 rows give a file over 8 MiB, which the test checks, so it is big enough
    // to be read in several rowid stretches.
    LargeCatalog() : rows(randomRows(30000, 7))
    {
        path = Catalog::pathIn(dir.path());
        writeCatalog(path, rows);
        // The status is kept so that a test can report why a load failed; in that case index stays
        // null.
        index = FindIndex::load(path, nullptr, &status);
    }

    // Declared first, so it is destroyed last: the directory goes away only after the index is
    // released.
    QTemporaryDir dir;
    QList<Row> rows;
    QString path;
    CatalogStatus status;
    std::shared_ptr<const FindIndex> index;
};

LargeCatalog& largeCatalog()
{
    // A function-local static, built by whichever test asks for it first and shared by every later
    // data row, so the 30000-row write and load happen once per run.
    static LargeCatalog catalog;
    return catalog;
}

} // namespace

// Each private slot is a Qt Test function. A *_data slot fills the rows that QFETCH reads in the
// slot of the same name, and cleanup runs after every test function.
class TestFindIndex : public QObject
{
    Q_OBJECT

private slots:
    void foldKeepsLengthAndAgreesEverywhere_data();
    void foldKeepsLengthAndAgreesEverywhere();
    void foldCases_data();
    void foldCases();
    void foldBytes_data();
    void foldBytes();
    void foldWaysAgreeAtEveryLength_data();
    void foldWaysAgreeAtEveryLength();
    void foldWaysAgreeOnRandomBytes();
    void wordScanWaysAgree_data();
    void wordScanWaysAgree();
    void queryWords();
    void resultsAreAlphabeticalWithinEachRank();
    void largeCatalogReadByThreadsFindsWhatASlowScanFinds_data();
    void largeCatalogReadByThreadsFindsWhatASlowScanFinds();
    void readingThreadOutOfMemoryEndsTheRead_data();
    void readingThreadOutOfMemoryEndsTheRead();
    void signatureFollowsCommits();
    void signatureLeavesTheLocksOfATransactionAlone();
    void snippetAtTheEdges();
    void cleanup();
};

void TestFindIndex::cleanup()
{
    // Undoes the scan path that useScanPathOfRow leaves set, so the next test starts from the same
    // setting.
    detail::SetScanPath(ScanPath::Avx2); // the widest the processor has
}

void TestFindIndex::foldKeepsLengthAndAgreesEverywhere_data()
{
    QTest::addColumn<FoldPath>("path");
    for (const auto& [name, path] : foldPaths())
        QTest::newRow(name) << path;
}

void TestFindIndex::foldKeepsLengthAndAgreesEverywhere()
{
    QFETCH(FoldPath, path);
    if (!detail::FoldPathAvailable(path))
        QSKIP(qPrintable(notRunHere(QTest::currentDataTag() + QByteArray(" fold"))));
    // Every code point, alone and inside a run of ASCII (the eight-byte path), through the UTF-8
    // fold and the text fold alike.
    for (char32_t c = 1; c < 0x110000; c += (c < 0x10000 ? 1 : 37)) {
        // Surrogate code points are skipped because they have no UTF-8 form.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString one = QString::fromUcs4(&c, 1);
        const QString folded = FoldText(one);
        // One code point in gives one out, of the same UTF-16 length. FoldCodePoint serves as the
        // per-code-point reference.
        QCOMPARE(folded.size(), one.size());
        QCOMPARE(folded, QString::fromUcs4(std::u32string(1, FoldCodePoint(c)).data(), 1));
        // The byte fold of the framed text must equal the UTF-8 of FoldText's result, so the
        // QString fold and the byte fold agree on each character.
        const QString context = QStringLiteral("ABCDEFGH") + one + QStringLiteral("ijklMNOP");
        const QByteArray fault =
            foldFault(path, context.toUtf8().toStdString(), FoldText(context).toUtf8().toStdString());
        QVERIFY2(fault.isEmpty(), fault.constData());
    }
    // Mixed text at every alignment, through the blocks and the general path.
    std::mt19937 random(11);
    const std::vector<std::pair<char32_t, char32_t>> ranges{
        {'A', 'Z'},   {'a', 'z'},     {' ', '@'},       {0x400, 0x4FF},
        {0xC0, 0xFF}, {0x391, 0x3C9}, {0x4E00, 0x4E10}, {0x1F600, 0x1F610}};
    std::uniform_int_distribution<std::size_t> range(0, ranges.size() - 1);
    std::uniform_int_distribution<int> length(1, 70);
    for (int sample = 0; sample < 20000; ++sample) {
        std::u32string text;
        // On odd samples `only` is 3, and the pick below then takes the Cyrillic range three times
        // in four. On even samples every range is picked uniformly.
        const std::size_t only = sample % 2 ? 3 : ranges.size(); // every other one mostly Cyrillic
        for (int n = length(random); n > 0; --n) {
            const auto [first, last] = ranges[only == 3 && random() % 4 ? 3 : range(random)];
            // Adds a uniform offset inside the chosen range: for {'A', 'Z'}, random() % 26 added
            // to 'A' gives one capital letter.
            text += char32_t(first + random() % (last - first + 1));
        }
        const QString qtext = QString::fromUcs4(text.data(), qsizetype(text.size()));
        const QByteArray fault =
            foldFault(path, qtext.toUtf8().toStdString(), FoldText(qtext).toUtf8().toStdString());
        QVERIFY2(fault.isEmpty(), fault.constData());
    }
}

void TestFindIndex::foldCases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    // Each row pairs a text with its expected fold; foldCases checks both FoldText and FoldUtf8
    // against it.
    QTest::newRow("Latin") << "Hello WORLD"
                           << "hello world";
    QTest::newRow("Cyrillic") << "ПРИВЕТ Мир"
                              << "привет мир";
    QTest::newRow("ё and Ё read as е") << "Ёлка, ёж"
                                       << "елка, еж";
    QTest::newRow("Ukrainian and accents") << "ЇЖАК Über ÉTÉ"
                                           << "їжак über été";
    // These three keep their UTF-16 length when lowered but would change their UTF-8 length.
    // FoldText leaves them unchanged too, so the two folds agree.
    QTest::newRow("longer or shorter lower case stays")
        << QStringLiteral("\u0130 \u212a \u023a") << QStringLiteral("\u0130 \u212a \u023a");
}

void TestFindIndex::foldCases()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(FoldText(text), folded);
    // toStdString gives UTF-8, so the byte fold is checked on the same text.
    QCOMPARE(QString::fromStdString(FoldUtf8(text.toStdString())), folded);
}

void TestFindIndex::foldBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("folded");
    QTest::newRow("Russian capitals, ё and Ё") << QByteArray("ЁЖИК, ёж АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ")
                                               << QByteArray("ежик, еж абвгдежзийклмнопрстуфхцчшщъыьэюя");
    QTest::newRow("Ѐ..Џ") << QByteArray("ЀЂЃЄЅІЇЈЉЊЋЌЍЎЏ") << QByteArray("ѐђѓєѕіїјљњћќѝўџ");
    QTest::newRow("Ѡ and on have cases of their own") << QByteArray("ѠѢѴ") << QByteArray("ѡѣѵ");
    QTest::newRow("quotes, dashes and spaces stay")
        << QByteArray("«Ы» — Ы…\u00a0Ы") << QByteArray("«ы» — ы…\u00a0ы");
    QTest::newRow("three and four bytes, ẞ whose lower case is shorter")
        << QByteArray("ⒶẞΣ𐐀") << QByteArray("ⓐẞσ𐐨");
    QTest::newRow("lower case of another length stays") << QByteArray("İ\u212a") << QByteArray("İ\u212a");
    QTest::newRow("lead byte at the end") << QByteArray("Я\xD0") << QByteArray("я\xD0");
    QTest::newRow("lead byte before ASCII") << QByteArray("\xD1Z") << QByteArray("\xD1z");
    QTest::newRow("stray second bytes") << QByteArray("\x90Я\x81\xBF") << QByteArray("\x90я\x81\xBF");
    QTest::newRow("cut characters at the end") << QByteArray("Я\xE2\x80") << QByteArray("я\xE2\x80");
    QTest::newRow("cut four bytes") << QByteArray("\xF0\x90\x90Ж") << QByteArray("\xF0\x90\x90ж");
    QTest::newRow("overlong forms and surrogates")
        << QByteArray("\xC1\x81\xE0\x81\x81\xED\xA0\x80\xF4\x90\x80\x80")
        << QByteArray("\xC1\x81\xE0\x81\x81\xED\xA0\x80\xF4\x90\x80\x80");
    QTest::newRow("not UTF-8") << QByteArray("\xFF\xFE\xC0\x80Q") << QByteArray("\xFF\xFE\xC0\x80q");
}

void TestFindIndex::foldBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, folded);
    // Every way, after text that folds to itself and ends at every place of a block, at the end
    // of the text and before more.
    const QByteArray lower = QByteArray("пасхальное яйцо, easter egg. ").repeated(3);
    for (const auto& [name, path] : foldPaths()) {
        if (!detail::FoldPathAvailable(path))
            continue;
        for (qsizetype before = 0; before <= 80; ++before) {
            // For example, `before` = 1 lands on the second byte of п; skipping such cuts keeps
            // the prefix whole.
            if ((lower[before] & 0xC0) == 0x80)
                continue; // not a character's first byte
            // With nothing after, the tested bytes end right at the guard page; with " z" after, a
            // following ASCII letter must still be folded.
            for (const QByteArray& after : {QByteArray(), QByteArray(" z")}) {
                const QByteArray fault = foldFault(path, (lower.left(before) + bytes + after).toStdString(),
                                                   (lower.left(before) + folded + after).toStdString());
                QVERIFY2(fault.isEmpty(), fault.constData());
            }
        }
    }
}

void TestFindIndex::foldWaysAgreeAtEveryLength_data()
{
    QTest::addColumn<QByteArray>("probe");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("Ё") << QByteArray("Ё");
    QTest::newRow("ё") << QByteArray("ё");
    QTest::newRow("Ѡ") << QByteArray("Ѡ");
    QTest::newRow("quote") << QByteArray("«");
    QTest::newRow("dash") << QByteArray("—");
    QTest::newRow("circled letter") << QByteArray("Ⓐ");
    QTest::newRow("lone lead byte") << QByteArray("\xD0");
    QTest::newRow("stray second byte") << QByteArray("\x8F");
    QTest::newRow("cut dash") << QByteArray("\xE2\x80");
}

void TestFindIndex::foldWaysAgreeAtEveryLength()
{
    QFETCH(QByteArray, probe);
    // Text cut at every length around the blocks of 16, 32 and 64 bytes (so at times in the middle
    // of a letter), the probe at every place; each wider way gives what the scalar one gives.
    const QByteArray filler =
        QByteArray("Пасха.\r\nЁЛКА и ёж, EGG Ж Яя ЭХ Ї. Вот ПАСХАЛКА: КЛЮЧ ").repeated(4);
    for (qsizetype length = 0; length <= 200; ++length) {
        // The probe overwrites the filler at each offset where it fits whole. The filler may be
        // cut mid-letter on either side of the probe, which leaves broken sequences to fold.
        for (qsizetype at = 0; at + probe.size() <= length; ++at) {
            QByteArray text = filler.left(length);
            text.replace(at, probe.size(), probe);
            std::string want(std::size_t(length), '\0');
            // The scalar path is the reference, and every wider path must match it byte for byte.
            detail::FoldUtf8On(FoldPath::Scalar, text.constData(), want.size(), want.data());
            for (const FoldPath path : {FoldPath::Sse2, FoldPath::Avx2, FoldPath::Avx512}) {
                if (!detail::FoldPathAvailable(path))
                    continue;
                const QByteArray fault = foldFault(path, text.toStdString(), want);
                QVERIFY2(fault.isEmpty(), fault.constData());
            }
            // An empty probe changes nothing, so one offset per length is enough.
            if (probe.isEmpty())
                break;
        }
    }
}

void TestFindIndex::foldWaysAgreeOnRandomBytes()
{
    // Letters, punctuation and broken characters side by side, in any order.
    const std::vector<std::string> pieces{"Ж",    "ж",     "Ё",    "ё",    "Ѡ",        "Ђ",    "A",    "z",
                                          " ",    ".\r\n", "«",    "—",    "Ⓐ",        "\xD0", "\xD1", "\x80",
                                          "\x91", "\xBF",  "\xC2", "\xE2", "\xE2\x80", "😀",    "\xFF"};
    std::mt19937 random(5);
    for (int sample = 0; sample < 20000; ++sample) {
        std::string text;
        // Pieces are added until the length is reached, so a text may overshoot it by part of a
        // piece; a length of 0 leaves the text empty.
        for (std::size_t length = random() % 200; text.size() < length;)
            text += pieces[random() % pieces.size()];
        std::string want(text.size(), '\0');
        detail::FoldUtf8On(FoldPath::Scalar, text.data(), text.size(), want.data());
        for (const FoldPath path : {FoldPath::Sse2, FoldPath::Avx2, FoldPath::Avx512}) {
            if (!detail::FoldPathAvailable(path))
                continue;
            const QByteArray fault = foldFault(path, text, want);
            QVERIFY2(fault.isEmpty(), fault.constData());
        }
    }
}

void TestFindIndex::wordScanWaysAgree_data()
{
    addScanPathRows();
}

void TestFindIndex::wordScanWaysAgree()
{
    QFETCH(ScanPath, scan);
    if (!detail::ScanPathAvailable(scan))
        QSKIP(qPrintable(notRunHere(QTest::currentDataTag() + QByteArray(" word search"))));
    // Text of few bytes, so that the rare bytes often stand where they belong with the word not
    // there; the text ends where readable memory ends, the word at times right at the end.
    const char alphabet[] = {'a', 'b', '\xD0', '\xB5', '\0'};
    std::mt19937 random(3);
    for (int sample = 0; sample < 20000; ++sample) {
        std::string text(random() % 160, '\0');
        for (char& c : text)
            c = alphabet[random() % sizeof alphabet];
        std::string word;
        // Half the time the word is cut from the text itself, so it occurs at least there. substr
        // may return fewer bytes than asked for near the end.
        if (!text.empty() && random() % 2) {
            const std::size_t at = random() % text.size();
            word = text.substr(at, 1 + random() % 40);
        } else {
            word.resize(1 + random() % 40);
            for (char& c : word)
                c = alphabet[random() % sizeof alphabet];
        }
        // The scanner is told to look for the bytes at `rare` and `other` first. Any choice of
        // these two positions must give the same answer.
        const std::size_t rare = random() % word.size();
        const std::size_t other = random() % word.size();
        // `from` ranges over 0..text.size(), inclusive, so a search that starts at the very end is
        // covered.
        const std::size_t from = text.empty() ? 0 : random() % (text.size() + 1);
        // std::string_view::find is the reference, and its npos corresponds to WordNotFound.
        const std::size_t want = std::string_view(text).find(word, from);
        const std::size_t found =
            detail::FindWordOn(scan, beforeUnreadable(text), text.size(), from, word, rare, other);
        QVERIFY2(found == (want == std::string_view::npos ? WordNotFound : want),
                 qPrintable(QStringLiteral("%1 in %2 from %3 (bytes %4 and %5 first): %6 instead of %7")
                                .arg(QByteArray::fromStdString(word).toHex(' '),
                                     QByteArray::fromStdString(text).toHex(' '))
                                .arg(from)
                                .arg(rare)
                                .arg(other)
                                .arg(qint64(found))
                                .arg(qint64(want))));
    }
}

void TestFindIndex::queryWords()
{
    // A no-break space, a tab and a newline all separate words, and Ё folds to е; the phrase joins
    // the folded words with single spaces.
    const FindQuery query = FindQuery::parse(QStringLiteral(" Ёж\u00a0ЁЖИК\tпасхалка ёж \n"));
    QCOMPARE(query.phrase, std::string("еж ежик пасхалка еж"));
    // "еж" lies inside "ежик": only the longer one is looked for, longest first.
    QCOMPARE(query.words, (std::vector<std::string>{"пасхалка", "ежик"}));
    // Here marks hold each distinct word once, including "еж", which was dropped from words. The
    // large-catalog test matches rows on marks.
    QCOMPARE(query.marks, (QStringList{"еж", "ежик", "пасхалка"}));
    // A query made only of whitespace is empty.
    QVERIFY(FindQuery::parse(QStringLiteral(" \t\r\n")).isEmpty());
}

void TestFindIndex::resultsAreAlphabeticalWithinEachRank()
{
    // Titles that share long beginnings, differ only in letter case, or in ё and е.
    const QStringList titles{"Microsoft Office 2003 Professional Edition",
                             "microsoft office 2003 professional",
                             "MICROSOFT OFFICE 2003 PROFESSIONAL",
                             "Microsoft Office 2003 Professional",
                             "Microsoft Office 2003 Professional Edition (RU)",
                             "Microsoft Office 2003",
                             "Microsoft Office XP",
                             "Ёлка Microsoft",
                             "Елка Microsoft",
                             "елка microsoft",
                             "Пасьянс Microsoft Office 2003 Professional",
                             "Пасьянс",
                             "Microsoft"};
    QList<Row> rows;
    for (int i = 0; i < titles.size(); ++i)
        rows.append({i % 9, titles[i], QStringLiteral("текст")});
    for (int i = 0; i < 300; ++i) // enough others that the few hits are sorted apart
        rows.append({i % 9, QStringLiteral("Запись %1").arg(i), QStringLiteral("без слова")});
    QTemporaryDir dir;
    const QString path = Catalog::pathIn(dir.path());
    writeCatalog(path, rows);
    const std::shared_ptr<const FindIndex> index = FindIndex::load(path);

    const auto alphabetical = [](QStringList list) {
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
            const QByteArray fa = FoldText(a).toUtf8(), fb = FoldText(b).toUtf8();
            return fa != fb ? fa < fb : a.toUtf8() < b.toUtf8();
        });
        return list;
    };
    const auto titlesOf = [&](const FindResults& results) {
        QStringList found;
        for (const std::uint32_t entry : results.entries)
            found << index->titleOf(entry);
        return found;
    };
    // Few hits among many entries, and (further down) hits that are most of the entries.
    FindResults results = index->search(FindQuery::parse(QStringLiteral("microsoft")));
    // Eight titles begin with "microsoft" in some letter case, and they form the TitleBegins rank.
    QCOMPARE(results.perRank[FindResults::TitleBegins], std::size_t(8));
    // Ties in the fold are broken by raw UTF-8. The three titles that fold to "microsoft office
    // 2003 professional" come as MICROSOFT, then Microsoft, then microsoft, since 'I' sorts before
    // 'i'.
    QCOMPARE(titlesOf(results).mid(0, 8), alphabetical(titles.filter(QRegularExpression(
                                              "^microsoft", QRegularExpression::CaseInsensitiveOption))));
    // The remaining hits, titles with "microsoft" further in, must form one alphabetical run. The
    // 300 fillers match nowhere.
    QCOMPARE(titlesOf(results).mid(8), alphabetical(titles.filter(QRegularExpression(
                                           "^[^m].*microsoft", QRegularExpression::CaseInsensitiveOption))));
    // "текст" and "без слова" both contain е, so every row matches through its text.
    results = index->search(FindQuery::parse(QStringLiteral("е")));
    QCOMPARE(results.entries.size(), std::size_t(rows.size()));
    QStringList all;
    for (const Row& row : rows)
        all << row.name;
    // Only the three ёлка/елка titles begin with е or ё, and all three fold to "елка microsoft".
    // Their raw bytes put Ёлка first, then Елка, then елка.
    const QStringList begin =
        all.filter(QRegularExpression("^е", QRegularExpression::CaseInsensitiveOption)) +
        all.filter(QRegularExpression("^ё", QRegularExpression::CaseInsensitiveOption));
    QCOMPARE(titlesOf(results).mid(0, begin.size()), alphabetical(begin));
}

void TestFindIndex::largeCatalogReadByThreadsFindsWhatASlowScanFinds_data()
{
    addScanPathRows();
}

void TestFindIndex::largeCatalogReadByThreadsFindsWhatASlowScanFinds()
{
    if (!useScanPathOfRow())
        QSKIP(qPrintable(notRunHere(QTest::currentDataTag() + QByteArray(" word search"))));
    const LargeCatalog& large = largeCatalog();
    const QList<Row>& rows = large.rows;
    const QString& path = large.path;
    // The 8 MiB floor shows the file is big enough to be read by several threads.
    QVERIFY(QFileInfo(path).size() > (8 << 20));
    const std::shared_ptr<const FindIndex>& index = large.index;
    QVERIFY2(index, qPrintable(large.status.message));
    QCOMPARE(index->size(), std::size_t(rows.size()));
    // Nothing has changed the file since the load, so the signature taken at load must equal a
    // fresh one.
    QCOMPARE(index->signature(), CatalogSignature::of(path));

    // The entries of every thread's stretch, in alphabetical order within each rank, whether few
    // are found or most ("е"); words of one byte, or of one byte repeated.
    for (const QString& query :
         {QStringLiteral("ёжка"), QStringLiteral("tezu"), QStringLiteral("ро МИ ве"), QStringLiteral("1234"),
          QStringLiteral("éß"), QStringLiteral("ка 29999"), QStringLiteral("е")}) {
        const FindQuery parsed = FindQuery::parse(query);
        const FindResults results = index->search(parsed);
        QVERIFY2(!results.entries.empty(), qPrintable(query));
        // The reference uses `marks`, every distinct word, rather than the pruned `words`, so
        // dropping contained words must not change the hits.
        const QSet<QString> wanted = expected(rows, parsed.marks);
        QCOMPARE(foundTitles(*index, results), wanted);
        QCOMPARE(results.entries.size(), std::size_t(wanted.size()));
        // The three ranks split the results between them, so their counts add up to the total.
        QCOMPARE(results.perRank[0] + results.perRank[1] + results.perRank[2], results.entries.size());
        std::size_t from = 0;
        // Walks rank by rank. Within a rank, neighbours must be ordered by folded UTF-8, and those
        // with equal folds by raw UTF-8.
        for (const std::size_t inRank : results.perRank) {
            for (std::size_t i = from + 1; i < from + inRank; ++i) {
                const QString a = index->titleOf(results.entries[i - 1]);
                const QString b = index->titleOf(results.entries[i]);
                const QByteArray fa = FoldText(a).toUtf8(), fb = FoldText(b).toUtf8();
                QVERIFY2(fa != fb ? fa < fb : a.toUtf8() <= b.toUtf8(),
                         qPrintable(query + ": " + a + " > " + b));
            }
            from += inRank;
        }
    }
    // At least one entry in sixteen must match "е"; for 30000 entries that is at least 1875, so
    // the many-hit case is really exercised.
    QVERIFY(index->search(FindQuery::parse(QStringLiteral("е"))).entries.size() * 16 >= index->size());
    // Every entry carries its own category and rowid: the texts read back belong to the titles.
    const FindResults some = index->search(FindQuery::parse(QStringLiteral("2999")));
    const std::vector<std::optional<QString>> texts = index->readTexts(path, some.entries);
    for (std::size_t i = 0; i < some.entries.size(); ++i) {
        const QString title = index->titleOf(some.entries[i]);
        // Titles are unique, so this finds exactly the row that was written for the entry.
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.name == title; });
        QCOMPARE(index->categoryOf(some.entries[i]), row->category);
        // readTexts gives one optional per entry, in the order of the entries passed in.
        QCOMPARE(texts[i], std::optional(row->ref));
    }

    // With the cancel flag already set, load returns nothing and search reports that it was
    // cancelled.
    std::atomic<bool> cancel{true};
    QVERIFY(!FindIndex::load(path, &cancel));
    QVERIFY(index->search(FindQuery::parse(QStringLiteral("ка")), &cancel).cancelled);
}

void TestFindIndex::readingThreadOutOfMemoryEndsTheRead_data()
{
    QTest::addColumn<int>("thread");
    QTest::newRow("the calling thread") << 0;
    QTest::newRow("a worker") << 1;
}

void TestFindIndex::readingThreadOutOfMemoryEndsTheRead()
{
    QFETCH(int, thread);
    // The worker row needs a second thread to fail in, which a single core does not get.
    if (thread > 0 && std::thread::hardware_concurrency() < 2)
        QSKIP("one core: the catalog is read by one thread");
    QTemporaryDir dir;
    const QString path = Catalog::pathIn(dir.path());
    // Rows in categories 0 and 8, the first and last tables.
    writeCatalog(path, {{0, "Doom", "Секретный уровень."}, {8, "Опера", "Пасхалка."}});
    {
        // A file this large is read by several threads, however few rows its categories hold.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(
                     db,
                     "CREATE TABLE [Padding] ([Data] BLOB); INSERT INTO [Padding] VALUES (zeroblob(9000000))",
                     nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    }

    // Statics, so that the capture-free hook can reach them; atomics, because the hook runs on the
    // reading threads.
    static std::atomic<int> failing;
    static std::atomic<int> reached;
    failing = thread;
    reached = 0;
    // The hook receives a thread number, and in the data rows 0 stands for the calling thread.
    // Only the chosen thread throws bad_alloc, and `reached` counts how many times it did.
    detail::SetWorkerFault([](int t) {
        if (t == failing) {
            ++reached;
            throw std::bad_alloc();
        }
    });
    // The scope guard removes the hook even if a check below fails and leaves the test early.
    auto clear = qScopeGuard([] { detail::SetWorkerFault(nullptr); });
    CatalogStatus status;
    QVERIFY(!FindIndex::load(path, nullptr, &status));
    // The load must end after that single failure, with no second attempt on the same thread.
    QCOMPARE(reached.load(), 1);
    QCOMPARE(status.code, CatalogStatus::CannotRead);
    QCOMPARE(status.message, QStringLiteral("out of memory"));

    // The threads are still there for the next reading.
    clear.dismiss();
    detail::SetWorkerFault(nullptr);
    const std::shared_ptr<const FindIndex> index = FindIndex::load(path, nullptr, &status);
    QVERIFY2(index, qPrintable(status.message));
    QCOMPARE(index->size(), std::size_t(2));
}

void TestFindIndex::signatureFollowsCommits()
{
    QTemporaryDir dir;
    const QString path = Catalog::pathIn(dir.path());
    // Before the file exists, the signature says so.
    QVERIFY(!CatalogSignature::of(path).exists);
    writeCatalog(path, {{0, "Doom", "Секретный уровень."}});
    const Catalog catalog(path);
    const CatalogSignature first = CatalogSignature::of(path);
    QVERIFY(first.exists);
    QCOMPARE(CatalogSignature::of(path), first);

    // Reading changes nothing; every kind of change does.
    QVERIFY(catalog.listNames("Games"));
    QCOMPARE(CatalogSignature::of(path), first);
    QVERIFY(catalog.append("Games", "Quake", "Меню.").ok());
    const CatalogSignature second = CatalogSignature::of(path);
    QVERIFY(second != first);
    QVERIFY(catalog.editFirst("Games", "Quake", "Quake", "Меню!").ok());
    QVERIFY(CatalogSignature::of(path) != second);
    // A change the catalog refuses changes nothing.
    const CatalogSignature third = CatalogSignature::of(path);
    // Deleting a title that is not there gives NotFound and leaves the signature as it was.
    QCOMPARE(catalog.deleteFirst("Games", "Нет такой").code, CatalogStatus::NotFound);
    QCOMPARE(CatalogSignature::of(path), third);

    QVERIFY(FindIndex::load(path)->signature() == third);
    // A path with no file gives no index.
    QVERIFY(!FindIndex::load(dir.filePath("none.dat")));
    QFile text(dir.filePath("text.dat"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("Это не база данных.\n").repeated(100));
    text.close();
    CatalogStatus status;
    // A file that is not a database is refused with CannotOpen.
    QVERIFY(!FindIndex::load(text.fileName(), nullptr, &status));
    QCOMPARE(status.code, CatalogStatus::CannotOpen);
}

// Whether another process would be kept from starting a write: the engine's write lock is one
// byte a gigabyte into the file, held as a lock of this process.
static bool writeLockedForOthers(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // The check runs in a child because POSIX record locks belong to a process, and F_GETLK never
    // reports the caller's own locks as conflicts.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // 0x40000001 is the byte after SQLite's pending byte at 0x40000000; SQLite locks it for a
        // RESERVED lock.
        lock.l_start = 0x40000001;
        lock.l_len = 1;
        // Exit 0 means some other process holds a lock that conflicts with a write lock on that
        // byte. A failed open counts as not locked.
        _exit(fd >= 0 && fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Only a normal exit with status 0 counts as locked.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void TestFindIndex::signatureLeavesTheLocksOfATransactionAlone()
{
    // The window looks at the file on every keystroke, while a change may be under way on another
    // thread; the look must not cost that change its lock.
    QTemporaryDir dir;
    const QString path = Catalog::pathIn(dir.path());
    writeCatalog(path, {{0, "Doom", "Секретный уровень."}});
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, before anything is written.
    QCOMPARE(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QVERIFY(writeLockedForOthers(path));
    const CatalogSignature seen = CatalogSignature::of(path);
    QVERIFY(seen.exists);
    // The counter is positive because writeCatalog committed to the file.
    QVERIFY(seen.changeCounter > 0);
    // The lock must survive the signature read. Under POSIX, closing any descriptor of this
    // process on the file would drop every lock the process holds on it.
    QVERIFY(writeLockedForOthers(path));
    QCOMPARE(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // After the rollback the lock is gone, which shows that the check can see a release.
    QVERIFY(!writeLockedForOthers(path));
}

void TestFindIndex::snippetAtTheEdges()
{
    const QStringList words{QStringLiteral("пасх")};
    // Short text: all of it, no ellipsis; line breaks become one blank.
    MarkedText piece = Snippet(QStringLiteral("Тут\r\n\r\nПасхалка"), words);
    QCOMPARE(piece.text, QStringLiteral("Тут Пасхалка"));
    QCOMPARE(piece.marks, (QList<MarkedText::Mark>{{4, 4}}));
    QCOMPARE(piece.html(), QStringLiteral("Тут <b>Пасх</b>алка"));
    // No match: the beginning.
    piece = Snippet(QString(QStringLiteral("слово ")).repeated(40), words);
    QVERIFY(piece.text.startsWith(QStringLiteral("слово")));
    QVERIFY(piece.text.endsWith(QChar(0x2026)));
    QVERIFY(piece.marks.isEmpty());
    // A text without blanks is cut where it must be, never inside a surrogate pair.
    const QString emoji = QStringLiteral("\U0001F600");
    // Each emoji is two UTF-16 units. Index 1 and the unit before the last must not be the loose
    // half of a cut pair.
    piece = Snippet(emoji.repeated(100) + QStringLiteral("пасха") + emoji.repeated(100), words);
    QVERIFY(!piece.text.at(1).isLowSurrogate());
    QVERIFY(!piece.text.at(piece.text.size() - 2).isHighSurrogate());
    QCOMPARE(piece.marks.size(), 1);
    // Overlapping words are marked once.
    QCOMPARE(MarkWords(QStringLiteral("Пасхалка"), {QStringLiteral("пасх"), QStringLiteral("халк")}).marks,
             (QList<MarkedText::Mark>{{0, 7}}));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestFindIndex)
#include "tst_findindex.moc"
