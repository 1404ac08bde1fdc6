#include "find/FindIndex.h"

#include "catalog/CategoryTable.h"
#include "find/Fold.h"
#include "find/WordScan.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <sqlite3.h>
#include <string_view>
#include <sys/mman.h>
#include <thread>

namespace kv {

namespace {

// Catalog files smaller than this are read, and indexes smaller than this searched, by one thread.
constexpr std::int64_t ParallelBytes = 8 << 20;
constexpr int BusyTimeoutMs = 2000;

int threadCount()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Runs work(0) .. work(parts - 1), each on a thread of its own but the first, which runs here.
template <typename Work> void inParallel(int parts, Work&& work)
{
    std::vector<std::thread> threads;
    for (int part = 1; part < parts; ++part)
        threads.emplace_back([&work, part] { work(part); });
    work(0);
    for (std::thread& thread : threads)
        thread.join();
}

// A read-only look at the file, closed by the destructor.
class Reader
{
public:
    ~Reader() { sqlite3_close_v2(m_db); }

    bool open(const QString& path)
    {
        // Read-write only so that a journal a crashed writer left can be rolled back; nothing is
        // written here, and a file that cannot be written is opened for reading.
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            return false;
        }
        sqlite3_busy_timeout(m_db, BusyTimeoutMs);
        return true;
    }

    sqlite3* handle() const { return m_db; }
    QString error() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : m_error; }

private:
    sqlite3* m_db = nullptr;
    QString m_error;
};

class Query
{
public:
    Query(sqlite3* db, const QByteArray& sql)
    {
        sqlite3_prepare_v2(db, sql.constData(), -1, &m_stmt, nullptr);
    }
    ~Query() { sqlite3_finalize(m_stmt); }
    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt* operator->() const { return m_stmt; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// One stretch of one table: rows first..last by rowid, or the whole table.
struct Unit
{
    int category = 0;
    bool whole = true;
    sqlite3_int64 first = 0;
    sqlite3_int64 last = 0;
};

// Eight bytes of a folded title from `from` on, most significant first (zeros past its end), for
// ordering titles by integers while they differ there.
std::uint64_t titleBytes(const char* text, std::uint32_t length, std::uint32_t from)
{
    unsigned char bytes[8] = {};
    if (from < length)
        std::memcpy(bytes, text + from, std::min<std::uint32_t>(8, length - from));
    return qFromBigEndian<quint64>(bytes);
}

// Sixteen bytes of an entry's folded title, from some depth on.
struct TitleKey
{
    std::uint64_t first;
    std::uint64_t second;
    std::uint32_t entry;
};

constexpr std::size_t HugePage = std::size_t(2) << 20;
constexpr std::size_t SmallPage = 4096;

std::size_t roundUp(std::size_t size, std::size_t unit)
{
    return (size + unit - 1) / unit * unit;
}

// Memory for a chunk straight from the kernel, whole 2 MB pages on a 2 MB boundary, which the
// kernel may back with huge pages: the first touch of every 4 KB page costs a fault, of every 2 MB
// one fault.
FindIndex::Chunk newChunk(std::size_t capacity)
{
    const std::size_t mapped = roundUp(capacity, HugePage);
    void* raw = mmap(nullptr, mapped + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = roundUp(begin, HugePage);
    if (aligned > begin)
        munmap(raw, aligned - begin);
    if (const std::size_t after = begin + HugePage - aligned)
        munmap(reinterpret_cast<void*>(aligned + mapped), after);
    auto* data = reinterpret_cast<char*>(aligned);
#if defined(MADV_HUGEPAGE)
    madvise(data, mapped, MADV_HUGEPAGE);
#endif
    FindIndex::Chunk chunk;
    chunk.data = std::unique_ptr<char, FindIndex::Chunk::Unmap>(data, FindIndex::Chunk::Unmap{mapped});
    chunk.capacity = std::uint32_t(mapped);
    return chunk;
}

// One byte in this many is counted to tell the rare bytes from the common ones.
constexpr std::size_t SampleStep = 61;

// What one stretch of the catalog became. Its entries are numbered from 0 here; the index gives
// them their place among the others.
struct Part
{
    std::vector<FindIndex::Chunk> chunks;
    std::vector<std::unique_ptr<FindIndex::Entry[]>> entryBlocks;
    std::vector<std::unique_ptr<FindIndex::TitleKeys[]>> keyBlocks;
    std::uint32_t count = 0;
    std::array<std::uint32_t, 256> byteCounts{};
    std::size_t nextSample = 0; // in the next entry's bytes
    std::size_t textBytes = 0;
    bool failed = false;
    int code = SQLITE_OK; // the engine's code when failed
    QString error;

    // The title and text folded straight from where the engine holds them into the chunk, and
    // what the index needs of them taken while they are in the cache.
    void add(int category, sqlite3_int64 rowid, const char* name, std::size_t nameLength, const char* text,
             std::size_t textLength)
    {
        const std::size_t need = nameLength * 2 + textLength + 3;
        if (need > std::size_t(1) << 31)
            return; // no entry of a catalog is that long
        if (chunks.empty() || chunks.back().used + need > chunks.back().capacity) {
            trim();
            chunks.push_back(newChunk(need));
            chunks.back().firstEntry = count;
        }
        if (count % FindIndex::BlockSize == 0) {
            entryBlocks.emplace_back(new FindIndex::Entry[FindIndex::BlockSize]);
            keyBlocks.emplace_back(new FindIndex::TitleKeys[FindIndex::BlockSize]);
        }
        FindIndex::Chunk& chunk = chunks.back();
        char* at = chunk.data.get() + chunk.used;
        FoldUtf8(name, nameLength, at);
        at[nameLength] = '\0';
        char* folded = at + nameLength + 1;
        FoldUtf8(text, textLength, folded);
        folded[textLength] = '\0';
        std::memcpy(folded + textLength + 1, name, nameLength);
        at[need - 1] = '\0';
        const std::uint32_t slot = count % FindIndex::BlockSize;
        entryBlocks.back()[slot] = {at, std::uint32_t(nameLength), std::uint32_t(textLength), rowid,
                                    std::uint8_t(category)};
        keyBlocks.back()[slot] = {titleBytes(at, std::uint32_t(nameLength), 0),
                                  titleBytes(at, std::uint32_t(nameLength), 8)};
        const std::size_t searched = nameLength + textLength + 1;
        for (; nextSample < searched; nextSample += SampleStep)
            ++byteCounts[static_cast<unsigned char>(at[nextSample])];
        nextSample -= searched;
        chunk.used += std::uint32_t(need);
        chunk.endEntry = ++count;
        textBytes += nameLength + textLength;
    }

    // The last chunk cut to the pages it uses.
    void trim()
    {
        if (chunks.empty())
            return;
        FindIndex::Chunk& chunk = chunks.back();
        const std::size_t kept = roundUp(std::max<std::size_t>(chunk.used, 1), SmallPage);
        std::size_t& mapped = chunk.data.get_deleter().mapped;
        if (kept < mapped) {
            munmap(chunk.data.get() + kept, mapped - kept);
            mapped = kept;
            chunk.capacity = std::uint32_t(kept);
        }
    }
};

bool isFileError(int code)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_INTERRUPT:
    case SQLITE_PROTOCOL:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return true;
    default:
        return false;
    }
}

QByteArray tableName(int category)
{
    return CategoryTable()[std::size_t(category)].table.toUtf8();
}

void readUnit(sqlite3* db, const Unit& unit, Part& part, const std::atomic<bool>* cancel)
{
    QByteArray sql = "SELECT rowid, [Name], [Ref] FROM [" + tableName(unit.category) + "]";
    if (!unit.whole)
        sql += " WHERE rowid BETWEEN " + QByteArray::number(qint64(unit.first)) + " AND " +
               QByteArray::number(qint64(unit.last));
    Query rows(db, sql);
    if (!rows.ok()) {
        part.failed = true;
        part.code = sqlite3_extended_errcode(db);
        part.error = QString::fromUtf8(sqlite3_errmsg(db));
        return;
    }
    int rc;
    int counter = 0;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        if ((++counter & 1023) == 0 && cancelled(cancel))
            return;
        // A row without a title is not listed, so it cannot be shown either.
        if (sqlite3_column_type(rows.get(), 1) == SQLITE_NULL)
            continue;
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 1));
        const std::size_t nameLength = std::size_t(sqlite3_column_bytes(rows.get(), 1));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 2));
        const std::size_t textLength = text ? std::size_t(sqlite3_column_bytes(rows.get(), 2)) : 0;
        part.add(unit.category, sqlite3_column_int64(rows.get(), 0), name ? name : "", nameLength,
                 text ? text : "", textLength);
    }
    if (rc != SQLITE_DONE) {
        part.failed = true;
        part.code = rc;
        part.error = QString::fromUtf8(sqlite3_errmsg(db));
    }
    part.trim();
}

// The stretches to read: each category table whole, or, for a large file, cut into `pieces`
// rowid ranges so that the threads share the work evenly. A category whose table is missing or
// cannot be looked at is marked in `skipped`.
std::optional<std::vector<Unit>> planUnits(sqlite3* db, int pieces, std::vector<bool>& skipped)
{
    // A file that is no database, or an unreadable one, fails right here.
    Query schema(db, "SELECT count(*) FROM sqlite_master");
    if (!schema.ok() || sqlite3_step(schema.get()) != SQLITE_ROW)
        return std::nullopt;
    std::vector<Unit> units;
    for (int category = 0; category < int(CategoryTable().size()); ++category) {
        Query exists(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" +
                             tableName(category) + "' COLLATE NOCASE");
        if (!exists.ok() || sqlite3_step(exists.get()) != SQLITE_ROW ||
            sqlite3_column_int(exists.get(), 0) == 0) {
            skipped[std::size_t(category)] = true;
            continue;
        }
        if (pieces <= 1) {
            units.push_back({category});
            continue;
        }
        // Each bound from its own end of the table's tree: asked together in one aggregate,
        // they would cost a scan of the whole table.
        Query range(db, "SELECT (SELECT min(rowid) FROM [" + tableName(category) +
                            "]), (SELECT max(rowid) FROM [" + tableName(category) + "])");
        if (!range.ok() || sqlite3_step(range.get()) != SQLITE_ROW) {
            skipped[std::size_t(category)] = true;
            continue;
        }
        if (sqlite3_column_type(range.get(), 0) == SQLITE_NULL)
            continue; // an empty table
        const sqlite3_int64 first = sqlite3_column_int64(range.get(), 0);
        const sqlite3_int64 last = sqlite3_column_int64(range.get(), 1);
        const auto span = static_cast<unsigned long long>(last) - static_cast<unsigned long long>(first);
        const unsigned long long step = span / unsigned(pieces) + 1;
        for (unsigned long long from = 0; from <= span; from += step) {
            const unsigned long long to = std::min(span, from + step - 1);
            units.push_back({category, false, sqlite3_int64(static_cast<unsigned long long>(first) + from),
                             sqlite3_int64(static_cast<unsigned long long>(first) + to)});
            if (to == span)
                break;
        }
    }
    return units;
}

} // namespace

// Builds an index from the parts its threads read.
struct IndexBuilder
{
    // Takes the parts over in their order: their chunks and blocks as they are, each part's
    // entries numbered on from the first block it brings.
    static void assemble(FindIndex& index, std::vector<Part>& parts)
    {
        std::size_t chunks = 0, blocks = 0;
        for (const Part& part : parts) {
            chunks += part.chunks.size();
            blocks += part.entryBlocks.size();
        }
        index.m_chunks.reserve(chunks);
        index.m_entryBlocks.reserve(blocks);
        index.m_keyBlocks.reserve(blocks);
        for (Part& part : parts) {
            const auto base = std::uint32_t(index.m_entryBlocks.size() << FindIndex::BlockBits);
            if (part.count > 0)
                index.m_spans.push_back({base, base + part.count});
            index.m_count += part.count;
            index.m_textBytes += part.textBytes;
            for (std::size_t b = 0; b < index.m_byteCounts.size(); ++b)
                index.m_byteCounts[b] += part.byteCounts[b];
            for (FindIndex::Chunk& chunk : part.chunks) {
                chunk.firstEntry += base;
                chunk.endEntry += base;
                index.m_chunks.push_back(std::move(chunk));
            }
            for (auto& block : part.entryBlocks)
                index.m_entryBlocks.push_back(std::move(block));
            for (auto& block : part.keyBlocks)
                index.m_keyBlocks.push_back(std::move(block));
            part = Part();
        }
    }

    // Orders keys that agree on their titles' first `depth` bytes: by the next sixteen, then each
    // run that agrees on those too by the sixteen after them, and so on. Integers are compared
    // almost always; a title is read again only for the runs.
    static void settle(const FindIndex& index, std::vector<TitleKey>::iterator begin,
                       std::vector<TitleKey>::iterator end, std::uint32_t depth)
    {
        std::sort(begin, end, [](const TitleKey& a, const TitleKey& b) {
            return a.first != b.first     ? a.first < b.first
                   : a.second != b.second ? a.second < b.second
                                          : a.entry < b.entry;
        });
        for (auto run = begin; run != end;) {
            auto last = run + 1;
            while (last != end && last->first == run->first && last->second == run->second)
                ++last;
            if (last - run > 1) {
                bool longer = false;
                for (auto key = run; key != last; ++key) {
                    const FindIndex::Entry& entry = index.entryAt(key->entry);
                    if (entry.titleLength > depth + 16) {
                        longer = true;
                        key->first = titleBytes(entry.record, entry.titleLength, depth + 16);
                        key->second = titleBytes(entry.record, entry.titleLength, depth + 24);
                    } else {
                        key->first = key->second = 0;
                    }
                }
                if (longer) {
                    settle(index, run, last, depth + 16);
                } else {
                    // Titles that fold alike.
                    std::sort(run, last, [&index](const TitleKey& a, const TitleKey& b) {
                        const FindIndex::Entry& x = index.entryAt(a.entry);
                        const FindIndex::Entry& y = index.entryAt(b.entry);
                        const std::string_view nx(x.name(), x.titleLength);
                        const std::string_view ny(y.name(), y.titleLength);
                        return nx != ny ? nx < ny : a.entry < b.entry;
                    });
                }
            }
            run = last;
        }
    }
};

std::shared_ptr<const FindIndex> FindIndex::load(const QString& path, const std::atomic<bool>* cancel,
                                                 CatalogStatus* status)
{
    const auto fail = [status](CatalogStatus::Code code, const QString& message) {
        if (status)
            *status = CatalogStatus{code, message};
        return nullptr;
    };
    auto index = std::make_shared<FindIndex>();
    const CatalogSignature before = CatalogSignature::of(path);
    if (!before.exists)
        return fail(CatalogStatus::CannotOpen, QStringLiteral("unable to open database file"));

    Reader planner;
    if (!planner.open(path))
        return fail(CatalogStatus::CannotOpen, planner.error());
    const int threads = before.size >= ParallelBytes ? threadCount() : 1;
    std::vector<bool> skipped(CategoryTable().size(), false);
    const std::optional<std::vector<Unit>> planned = planUnits(planner.handle(), threads, skipped);
    if (!planned) {
        const int code = sqlite3_extended_errcode(planner.handle()) & 0xff;
        const bool notADatabase = code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_CANTOPEN;
        return fail(notADatabase ? CatalogStatus::CannotOpen : CatalogStatus::CannotRead, planner.error());
    }
    const std::vector<Unit>& units = *planned;

    std::vector<Part> parts(units.size());
    std::atomic<std::size_t> next{0};
    inParallel(std::min<int>(threads, int(units.size())), [&](int thread) {
        Reader own;
        Reader* reader = &planner;
        if (thread > 0) {
            if (!own.open(path)) {
                for (std::size_t u; (u = next.fetch_add(1)) < units.size();) {
                    parts[u].failed = true;
                    parts[u].code = SQLITE_CANTOPEN;
                    parts[u].error = own.error();
                }
                return;
            }
            reader = &own;
        }
        for (std::size_t u; (u = next.fetch_add(1)) < units.size() && !cancelled(cancel);)
            readUnit(reader->handle(), units[u], parts[u], cancel);
    });
    if (cancelled(cancel))
        return fail(CatalogStatus::Failed, QStringLiteral("cancelled"));
    // A table the engine cannot read through (another shape, a damaged page) costs its category
    // alone; a file that cannot be read (locked, gone) costs the whole reading.
    for (std::size_t u = 0; u < parts.size(); ++u) {
        if (!parts[u].failed)
            continue;
        if (isFileError(parts[u].code))
            return fail(CatalogStatus::CannotRead, parts[u].error);
        skipped[std::size_t(units[u].category)] = true;
    }
    for (std::size_t u = 0; u < parts.size(); ++u) {
        if (skipped[std::size_t(units[u].category)])
            parts[u] = Part();
    }
    for (std::size_t category = 0; category < skipped.size(); ++category) {
        if (skipped[category])
            index->m_skipped.push_back(int(category));
    }

    IndexBuilder::assemble(*index, parts);
    // Rows read while another program changed the file may mix two states: such an index
    // matches no state of the file, and the next look at the file reads it again.
    if (CatalogSignature::of(path) == before)
        index->m_signature = before;
    if (status)
        *status = {};
    return index;
}

void FindIndex::Chunk::Unmap::operator()(char* data) const
{
    munmap(data, mapped);
}

QString FindIndex::titleOf(std::uint32_t entry) const
{
    const Entry& e = entryAt(entry);
    return QString::fromUtf8(e.name(), qsizetype(e.titleLength));
}

std::vector<std::optional<QString>> FindIndex::readTexts(const QString& path,
                                                         const std::vector<std::uint32_t>& entries) const
{
    std::vector<std::optional<QString>> texts(entries.size());
    Reader reader;
    if (entries.empty() || !reader.open(path))
        return texts;
    sqlite3_busy_timeout(reader.handle(), 200); // only for showing: never wait long
    std::array<std::unique_ptr<Query>, 9> lookups;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entryAt(entries[i]);
        std::unique_ptr<Query>& lookup = lookups[entry.category];
        if (!lookup)
            lookup = std::make_unique<Query>(reader.handle(), "SELECT [Name], [Ref] FROM [" +
                                                                  tableName(entry.category) +
                                                                  "] WHERE rowid = ?1");
        if (!lookup->ok())
            continue;
        sqlite3_reset(lookup->get());
        sqlite3_bind_int64(lookup->get(), 1, entry.rowid);
        if (sqlite3_step(lookup->get()) != SQLITE_ROW)
            continue;
        const auto* name = static_cast<const char*>(sqlite3_column_blob(lookup->get(), 0));
        const std::string_view stored(name ? name : "", std::size_t(sqlite3_column_bytes(lookup->get(), 0)));
        if (stored != std::string_view(entry.name(), entry.titleLength))
            continue;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(lookup->get(), 1));
        texts[i] = QString::fromUtf8(text ? text : "", sqlite3_column_bytes(lookup->get(), 1));
    }
    return texts;
}

const std::vector<std::uint32_t>& FindIndex::byTitle() const
{
    std::call_once(m_byTitleOnce, [this] {
        std::vector<TitleKey> keys;
        keys.reserve(m_count);
        for (const Span& span : m_spans) {
            for (std::uint32_t e = span.first; e < span.end; ++e)
                keys.push_back({keysOf(e).first, keysOf(e).second, e});
        }
        IndexBuilder::settle(*this, keys.begin(), keys.end(), 0);
        m_byTitle.resize(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            m_byTitle[i] = keys[i].entry;
    });
    return m_byTitle;
}

std::size_t FindIndex::memoryBytes() const
{
    std::size_t bytes = sizeof(*this) + m_chunks.capacity() * sizeof(Chunk) +
                        m_entryBlocks.capacity() * sizeof(m_entryBlocks[0]) +
                        m_keyBlocks.capacity() * sizeof(m_keyBlocks[0]) +
                        m_entryBlocks.size() * BlockSize * (sizeof(Entry) + sizeof(TitleKeys)) +
                        m_spans.capacity() * sizeof(Span) + m_byTitle.capacity() * sizeof(std::uint32_t);
    for (const Chunk& chunk : m_chunks)
        bytes += chunk.capacity;
    return bytes;
}

FindIndex::Needle FindIndex::needleFor(const std::string& word) const
{
    const auto count = [this, &word](std::size_t i) {
        return m_byteCounts[static_cast<unsigned char>(word[i])];
    };
    Needle needle{word, 0, 0};
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (count(i) <= count(needle.rare))
            needle.rare = i;
    }
    // The next rarest, a different byte where the word has one.
    bool otherDiffers = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (i == needle.rare)
            continue;
        const bool differs = word[i] != word[needle.rare];
        if (needle.other == needle.rare || (differs && !otherDiffers) ||
            (differs == otherDiffers && count(i) < count(needle.other))) {
            needle.other = i;
            otherDiffers = differs;
        }
    }
    return needle;
}

std::uint32_t FindIndex::entryIn(std::uint32_t from, std::uint32_t end, const char* at) const
{
    // Hits come in order and mostly close together: look a little ahead, then gallop.
    std::uint32_t step = 1;
    std::uint32_t low = from;
    while (low + step < end && entryAt(low + step).record <= at) {
        low += step;
        step *= 2;
    }
    std::uint32_t high = std::min(end, low + step);
    while (high - low > 1) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (entryAt(middle).record <= at)
            low = middle;
        else
            high = middle;
    }
    return low;
}

void FindIndex::scanChunk(const Chunk& chunk, const Needle& needle, std::vector<Hit>& hits) const
{
    const char* base = chunk.data.get();
    const std::size_t used = chunk.used;
    std::uint32_t entry = chunk.firstEntry;
    std::size_t from = 0; // the first place a match may begin
    for (;;) {
        const std::size_t start = FindWord(base, used, from, needle.word, needle.rare, needle.other);
        if (start == WordNotFound)
            break;
        entry = entryIn(entry, chunk.endEntry, base + start);
        const Entry& e = entryAt(entry);
        // The title as stored, after the text, is not searched: had it held the word, its
        // folded form would have shown it first.
        if (base + start < e.name())
            hits.push_back({entry, base + start < e.record + e.titleLength});
        // One hit is enough for an entry; the title comes first, so a hit in the text means
        // the title does not hold the word.
        from = std::size_t(e.record - base) + e.recordLength();
        ++entry;
    }
}

FindResults FindIndex::search(const FindQuery& query, const std::atomic<bool>* cancel) const
{
    FindResults results;
    if (query.isEmpty() || m_count == 0)
        return results;

    std::size_t totalBytes = 0;
    for (const Chunk& chunk : m_chunks)
        totalBytes += chunk.used;
    const int parts = totalBytes >= std::size_t(ParallelBytes) ? threadCount() : 1;

    // The first (longest) word through every chunk, the chunks shared out in even stretches.
    const Needle first = needleFor(query.words.front());
    std::vector<std::vector<Hit>> found(static_cast<std::size_t>(parts));
    {
        std::vector<std::size_t> bounds{0};
        std::size_t sum = 0;
        for (std::size_t c = 0; c < m_chunks.size(); ++c) {
            sum += m_chunks[c].used;
            if (sum * std::size_t(parts) >= totalBytes * bounds.size() && bounds.size() < std::size_t(parts))
                bounds.push_back(c + 1);
        }
        while (bounds.size() <= std::size_t(parts))
            bounds.push_back(m_chunks.size());
        inParallel(parts, [&](int part) {
            for (std::size_t c = bounds[std::size_t(part)]; c < bounds[std::size_t(part) + 1]; ++c) {
                if (cancelled(cancel))
                    return;
                scanChunk(m_chunks[c], first, found[std::size_t(part)]);
            }
        });
    }
    if (cancelled(cancel)) {
        results.cancelled = true;
        return results;
    }
    std::vector<Hit> hits;
    {
        std::size_t count = 0;
        for (const auto& part : found)
            count += part.size();
        hits.reserve(count);
        for (auto& part : found) {
            hits.insert(hits.end(), part.begin(), part.end());
            part = {};
        }
    }
    // Every further word within the entries found so far.
    for (std::size_t w = 1; w < query.words.size() && !hits.empty(); ++w) {
        const std::string_view word = query.words[w];
        const int shares = hits.size() > 4096 ? parts : 1;
        std::vector<std::vector<Hit>> kept(static_cast<std::size_t>(shares));
        inParallel(shares, [&](int share) {
            const std::size_t begin = hits.size() * std::size_t(share) / std::size_t(shares);
            const std::size_t end = hits.size() * std::size_t(share + 1) / std::size_t(shares);
            for (std::size_t h = begin; h < end; ++h) {
                const Entry& e = entryAt(hits[h].entry);
                const char* at = e.record;
                if (std::string_view(at, e.titleLength).find(word) != std::string_view::npos)
                    kept[std::size_t(share)].push_back(hits[h]);
                else if (std::string_view(at + e.titleLength + 1, e.textLength).find(word) !=
                         std::string_view::npos)
                    kept[std::size_t(share)].push_back({hits[h].entry, false});
            }
        });
        hits.clear();
        for (const auto& share : kept)
            hits.insert(hits.end(), share.begin(), share.end());
    }
    if (cancelled(cancel)) {
        results.cancelled = true;
        return results;
    }

    const auto rankOf = [this, &query](const Hit& hit) {
        if (!hit.titleHoldsAll)
            return std::uint8_t(FindResults::TextHolds);
        const Entry& e = entryAt(hit.entry);
        const bool begins = e.titleLength >= query.phrase.size() &&
                            std::memcmp(e.record, query.phrase.data(), query.phrase.size()) == 0;
        return std::uint8_t(begins ? FindResults::TitleBegins : FindResults::TitleHoldsAll);
    };
    results.entries.reserve(hits.size());
    if (hits.size() * 16 < m_count) {
        // Few hits: sorted by themselves, rank by rank.
        std::array<std::vector<TitleKey>, 3> byRank;
        for (const Hit& hit : hits)
            byRank[rankOf(hit)].push_back({keysOf(hit.entry).first, keysOf(hit.entry).second, hit.entry});
        for (std::size_t rank = 0; rank < byRank.size(); ++rank) {
            IndexBuilder::settle(*this, byRank[rank].begin(), byRank[rank].end(), 0);
            results.perRank[rank] = byRank[rank].size();
            for (const TitleKey& key : byRank[rank])
                results.entries.push_back(key.entry);
        }
    } else {
        // Many hits: walk the whole alphabetical order once rather than sort them.
        std::vector<std::uint8_t> ranks(m_entryBlocks.size() << BlockBits, 0xFF);
        for (const Hit& hit : hits)
            ranks[hit.entry] = rankOf(hit);
        std::array<std::vector<std::uint32_t>, 3> byRank;
        for (const std::uint32_t entry : byTitle()) {
            const std::uint8_t rank = ranks[entry];
            if (rank != 0xFF)
                byRank[rank].push_back(entry);
        }
        for (std::size_t rank = 0; rank < byRank.size(); ++rank) {
            results.perRank[rank] = byRank[rank].size();
            results.entries.insert(results.entries.end(), byRank[rank].begin(), byRank[rank].end());
        }
    }
    return results;
}

} // namespace kv
