// Find anywhere on a full catalog: nine categories of 32,767 entries with texts of 300
// characters. Each measurement runs beside its floor in the same process, the two alternating,
// and reports the ratio of their medians:
//   - a keystroke against a scan of the same texts, already folded in memory, with
//     std::string_view::find for one word (goal: ratio <= 1);
//   - the first search after opening, reading included, against reading every title and text
//     with the SQLite C API, once only stepping through them and once keeping a copy of each
//     (goal: ratio <= 1.5);
//   - the memory the index holds against the size of the texts it searches (goal: <= 1.5);
//   - the longest the window's thread is kept from its events while the catalog is read and
//     words are typed, against one floor scan.

#include "BenchStats.h"
#include "SilentPrompts.h"
#include "catalog/Catalog.h"
#include "catalog/CategoryTable.h"
#include "find/FindIndex.h"
#include "find/Fold.h"
#include "ui/find/frmFind.h"
#include "ui/kit/Services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>
#include <random>
#include <sqlite3.h>

namespace {

using kv::bench::median;

using Clock = std::chrono::steady_clock;
constexpr int EntriesPerCategory = 32767;
// Texts are cut to 300 UTF-16 characters, so their UTF-8 size is larger where the words are
// Cyrillic.
constexpr int TextLength = 300;

using kv::bench::SilentPrompts;

// Words made of syllables, most of them Cyrillic, drawn with Zipf's law as in real prose.
struct Vocabulary
{
    // Draws words of one to four syllables until 6000 distinct ones exist, duplicates being
    // rejected. Every seventh attempt uses Latin syllables. Rank r gets weight 1/(r + 1), kept as
    // running sums in `cumulative`.
    Vocabulary()
    {
        static const QStringList cyrillic{"ка", "ро", "ми", "те", "зу", "ве", "ло", "на", "по", "ст", "пр",
                                          "ил", "ен", "ов", "ть", "ра", "ни", "ко", "ли", "ре", "да", "ёж",
                                          "щи", "ую", "ых", "ей", "ша", "жи", "фу", "цо", "эх", "юл"};
        static const QStringList latin{"ka", "ro", "mi", "te", "zu",  "ve",   "lo", "win", "do", "ws",
                                       "ex", "pl", "or", "er", "net", "soft", "q",  "x",   "y",  "th"};
        std::mt19937 random(20240611);
        for (int i = 0; words.size() < 6000; ++i) {
            const bool isLatin = i % 7 == 3;
            const QStringList& syllables = isLatin ? latin : cyrillic;
            std::uniform_int_distribution<int> pick(0, int(syllables.size()) - 1);
            std::uniform_int_distribution<int> length(1, 4);
            QString word;
            for (int n = length(random); n > 0; --n)
                word += syllables[pick(random)];
            if (!words.contains(word))
                words << word;
        }
        double sum = 0;
        for (int rank = 0; rank < words.size(); ++rank)
            cumulative.push_back(sum += 1.0 / (rank + 1));
    }

    const QString& draw(std::mt19937& random) const
    {
        // Picks a point below the total weight and finds the first running sum at or above it. A
        // point under 1 gives rank 0, one between 1 and 1.5 gives rank 1. Rank 0 comes up about 1
        // / 9.28, near 11% of the time.
        std::uniform_real_distribution<double> uniform(0, cumulative.back());
        const auto at = std::lower_bound(cumulative.begin(), cumulative.end(), uniform(random));
        return words[int(at - cumulative.begin())];
    }

    QStringList words;
    std::vector<double> cumulative;
};

QString sentenceCase(QString word)
{
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word;
}

// A temporary catalog with 32,767 entries in every category table: titles of three capitalized
// words plus an index, texts of 300 characters. textBytes sums the UTF-8 sizes of all titles and
// texts, for BM_Memory's check. The services let a find window run without prompts or ending the
// process.
struct BigCatalog
{
    BigCatalog()
    {
        folder = dir.path();
        path = kv::Catalog::pathIn(folder);
        if (!kv::Catalog(path).create().ok())
            qFatal("cannot create the catalog");
        std::mt19937 random(7);
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const kv::Category& category : kv::CategoryTable()) {
            sqlite3_stmt* insert = nullptr;
            const QByteArray sql =
                "INSERT INTO [" + category.table.toUtf8() + "] ([Name], [Ref]) VALUES (?, ?)";
            sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr);
            for (int i = 0; i < EntriesPerCategory; ++i) {
                QString title;
                for (int n = 0; n < 3; ++n)
                    title += (n ? QStringLiteral(" ") : QString()) + sentenceCase(vocabulary.draw(random));
                // The index keeps titles within a table distinct.
                title = title.left(kv::MaxNameLength - 6) + QLatin1Char(' ') + QString::number(i);
                QString text;
                bool sentenceStart = true;
                while (text.size() < TextLength) {
                    const QString& word = vocabulary.draw(random);
                    text += sentenceStart ? sentenceCase(word) : word;
                    // After each word, one chance in nine ends the sentence, and a quarter of
                    // those end the line too.
                    sentenceStart = random() % 9 == 0;
                    text += sentenceStart
                                ? (random() % 4 == 0 ? QStringLiteral(".\r\n") : QStringLiteral(". "))
                                : QStringLiteral(" ");
                }
                text.truncate(TextLength);
                const QByteArray name = title.toUtf8();
                const QByteArray ref = text.toUtf8();
                textBytes += std::size_t(name.size() + ref.size());
                sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, ref.constData(), int(ref.size()), SQLITE_TRANSIENT);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("cannot fill the catalog");
        sqlite3_close(db);

        // The window gets silent prompts, no opacity and an endProgram that does nothing, so it
        // cannot stop the benchmark.
        services.programFolder = folder;
        services.prompts = &prompts;
        services.opacitySupported = [] { return false; };
        services.endProgram = [](int) {};
    }

    // The floor's own copy: every text folded, one string each.
    const std::vector<std::string>& foldedTexts()
    {
        // Read and folded on the first call only, then reused. Only texts are kept, not titles, so
        // the floor scans texts alone.
        if (folded.empty()) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            for (const kv::Category& category : kv::CategoryTable()) {
                sqlite3_stmt* rows = nullptr;
                sqlite3_prepare_v2(db, ("SELECT [Ref] FROM [" + category.table.toUtf8() + "]").constData(),
                                   -1, &rows, nullptr);
                while (sqlite3_step(rows) == SQLITE_ROW)
                    folded.push_back(kv::FoldUtf8(
                        std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)),
                                         std::size_t(sqlite3_column_bytes(rows, 0)))));
                sqlite3_finalize(rows);
            }
            sqlite3_close(db);
        }
        return folded;
    }

    Vocabulary vocabulary;
    QTemporaryDir dir;
    QString folder;
    QString path;
    std::size_t textBytes = 0;
    std::vector<std::string> folded;
    SilentPrompts prompts;
    kv::Services services;
};

// Built on first use. main reaches it through wordOfRank while registering benchmarks, so the
// catalog exists before any of them runs.
BigCatalog& bigCatalog()
{
    static BigCatalog catalog;
    return catalog;
}

// Loaded once and shared by every keystroke benchmark, so they time searching only.
const std::shared_ptr<const kv::FindIndex>& bigIndex()
{
    static const std::shared_ptr<const kv::FindIndex> index = kv::FindIndex::load(bigCatalog().path);
    return index;
}

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs floor and subject alternately, the first of the pair swapping every round, and reports
// the medians and their ratio (subject over floor). `untimed` runs after each of them, outside
// the clock.
template <typename Floor, typename Subject, typename Untimed = void (*)()>
void compare(
    benchmark::State& state, Floor floor, Subject subject, Untimed untimed = [] {})
{
    // Each iteration runs floor and subject once, the order alternating so neither always runs
    // with the other's warm caches. The manual iteration time is the subject's. Floor and subject
    // medians of 20 and 15 ms give a ratio of 0.75.
    std::vector<double> floors, subjects;
    bool floorFirst = true;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 0 runs the floor when floorFirst is set, and pass 1 the other.
            const bool runFloor = (pass == 0) == floorFirst;
            const auto start = Clock::now();
            runFloor ? floor() : subject();
            (runFloor ? floors : subjects).push_back(milliseconds(Clock::now() - start));
            untimed();
        }
        floorFirst = !floorFirst;
        // SetIterationTime takes seconds.
        state.SetIterationTime(subjects.back() / 1000);
    }
    state.counters["floor_ms"] = median(floors);
    state.counters["subject_ms"] = median(subjects);
    state.counters["ratio"] = median(subjects) / median(floors);
}

// The words looked for, by how often they occur.
QString wordOfRank(int rank)
{
    // Index 0 is the most frequent word, since weights fall with rank.
    return bigCatalog().vocabulary.words[rank];
}

void BM_Keystroke(benchmark::State& state, QString word)
{
    const std::vector<std::string>& texts = bigCatalog().foldedTexts();
    const std::shared_ptr<const kv::FindIndex>& index = bigIndex();
    // Folded the same way as the floor's texts, so find compares like with like.
    const std::string folded = kv::FoldUtf8(word.toStdString());
    const kv::FindQuery query = kv::FindQuery::parse(word);
    std::size_t floorHits = 0;
    std::size_t found = 0;
    const auto floor = [&] {
        std::size_t hits = 0;
        for (const std::string& text : texts)
            hits += std::string_view(text).find(folded) != std::string_view::npos;
        floorHits = hits;
    };
    const auto subject = [&] {
        const kv::FindResults results = index->search(query);
        found = results.entries.size();
    };
    compare(state, floor, subject);
    state.counters["floor_hits"] = double(floorHits);
    state.counters["found"] = double(found);
    state.SetLabel(word.toStdString());
    // The index must find at least every entry whose text contains the word.
    if (found < floorHits)
        state.SkipWithError("the index found fewer entries than the scan of the texts");
}

// Every title and text through the SQLite C API; `keep` copies each into a string of its own, as
// a program that has read them holds them.
std::size_t readEverything(const std::string& path, bool keep)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::size_t bytes = 0;
    std::vector<std::string> kept;
    for (const kv::Category& category : kv::CategoryTable()) {
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, ("SELECT [Name], [Ref] FROM [" + category.table.toUtf8() + "]").constData(),
                           -1, &rows, nullptr);
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int column = 0; column < 2; ++column) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, column));
                const std::size_t size = std::size_t(sqlite3_column_bytes(rows, column));
                // Adding the first byte makes the result depend on the text's content, not only
                // its length.
                bytes += size + std::size_t(text[0]);
                if (keep)
                    kept.emplace_back(text, size);
            }
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    benchmark::DoNotOptimize(kept.data());
    return bytes;
}

// The floor reads the whole file through SQLite. The subject loads the index from the file and
// searches the word of rank 200.
void BM_FirstSearch(benchmark::State& state, bool keep)
{
    BigCatalog& big = bigCatalog();
    const std::string path = big.path.toStdString();
    const kv::FindQuery query = kv::FindQuery::parse(wordOfRank(200));
    std::size_t read = 0;
    std::size_t found = 0;
    const auto floor = [&] { read = readEverything(path, keep); };
    // The index stays for the keystrokes that follow: giving it back is no part of the wait.
    std::shared_ptr<const kv::FindIndex> index;
    const auto subject = [&] {
        index = kv::FindIndex::load(big.path);
        found = index->search(query).entries.size();
    };
    compare(state, floor, subject, [&] { index.reset(); });
    state.counters["found"] = double(found);
    // An empty read or search would make the ratio meaningless.
    if (read == 0 || found == 0)
        state.SkipWithError("nothing read or found");
}

// Measures one load two ways: the index's own byte count, and the allocator's growth in bytes in
// use (uordblks) plus mapped blocks (hblkhd). malloc_trim first returns freed memory so the before
// figure is low.
void BM_Memory(benchmark::State& state)
{
    BigCatalog& big = bigCatalog();
    double accounted = 0;
    double allocated = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const struct mallinfo2 before = mallinfo2();
        std::shared_ptr<const kv::FindIndex> index = kv::FindIndex::load(big.path);
        const struct mallinfo2 after = mallinfo2();
        accounted = double(index->memoryBytes());
        allocated = double((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd));
        // The index must have read exactly as many bytes of titles and texts as were written.
        if (index->textBytes() != big.textBytes)
            state.SkipWithError("the index did not read every title and text");
    }
    state.counters["text_MB"] = double(big.textBytes) / (1 << 20);
    state.counters["index_MB"] = accounted / (1 << 20);
    state.counters["ratio"] = accounted / double(big.textBytes);
    state.counters["malloc_ratio"] = allocated / double(big.textBytes);
}

// Times one floor scan, then opens the find window on a 1 ms timer and types a word. The longest
// gap between timer ticks shows how long the window's thread went without handling events.
void BM_WindowStaysResponsive(benchmark::State& state)
{
    BigCatalog& big = bigCatalog();
    const std::vector<std::string>& texts = bigCatalog().foldedTexts();
    const std::string folded = kv::FoldUtf8(wordOfRank(200).toStdString());
    double stall = 0;
    double scan = 0;
    for (auto _ : state) {
        const auto scanStart = Clock::now();
        std::size_t hits = 0;
        for (const std::string& text : texts)
            hits += std::string_view(text).find(folded) != std::string_view::npos;
        benchmark::DoNotOptimize(hits);
        scan = milliseconds(Clock::now() - scanStart);

        // The window opens (and starts reading) and the user types a word, a letter every
        // 40 ms; a timer on the window's thread measures the longest gap between its events.
        kv::frmFind find(big.services, {});
        QElapsedTimer gap;
        double longest = 0;
        QTimer beat;
        beat.setInterval(1);
        // Each tick records the time since the previous tick and restarts the clock.
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        beat.start();
        gap.start();
        find.Form_Load();
        find.show();
        auto* box = find.findChild<QLineEdit*>(QStringLiteral("txtFind"));
        const QString word = wordOfRank(200) + wordOfRank(3);
        for (const QChar letter : word) {
            box->insert(QString(letter));
            QElapsedTimer typing;
            typing.start();
            // Events are handled in slices of at most 5 ms until the 40 ms between letters has
            // passed.
            while (typing.elapsed() < 40)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Waits for the window to finish its work, then handles the remaining events once more
        // before reading the result.
        while (find.isBusy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        stall = longest;
        state.SetIterationTime(stall / 1000);
    }
    state.counters["stall_ms"] = stall;
    state.counters["scan_ms"] = scan;
    state.counters["ratio"] = stall / scan;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets windows run without a display. It is set before QApplication
    // reads it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Removes the benchmark's own flags from argc and argv; anything left over ends the run with
    // 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Ranks 2, 60, 400 and 4000 of the 6000 words, from very frequent to rare.
    for (const auto& [label, rank] : {std::pair{"frequent", 2}, std::pair{"common", 60},
                                      std::pair{"medium", 400}, std::pair{"rare", 4000}}) {
        benchmark::RegisterBenchmark((std::string("BM_Keystroke/") + label).c_str(), BM_Keystroke,
                                     wordOfRank(rank))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(15);
    }
    benchmark::RegisterBenchmark("BM_Keystroke/latin", BM_Keystroke, QStringLiteral("winsoft"))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(15);
    // ъ appears in no syllable of the vocabulary.
    benchmark::RegisterBenchmark("BM_Keystroke/absent", BM_Keystroke, QStringLiteral("щъэ"))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(15);
    // Against reading alone, and against reading into memory that the program keeps.
    benchmark::RegisterBenchmark("BM_FirstSearch/read", BM_FirstSearch, false)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(9);
    benchmark::RegisterBenchmark("BM_FirstSearch/read_and_keep", BM_FirstSearch, true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(9);
    // A single load is enough for the memory figures.
    benchmark::RegisterBenchmark("BM_Memory", BM_Memory)->Iterations(1)->Unit(benchmark::kMillisecond);
    // Each iteration opens a window and types for about 40 ms a letter, so three are run.
    benchmark::RegisterBenchmark("BM_WindowStaysResponsive", BM_WindowStaysResponsive)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
