#include "find/FindIndex.h"

#include "catalog/CatalogReader.h"
#include "catalog/CategoryTable.h"
#include "find/Fold.h"
#include "find/IndexStore.h"
#include "find/WordScan.h"

#include <QRunnable>
#include <QThreadPool>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <exception>
#include <latch>
#include <new>
#include <optional>
#include <string_view>
#include <sys/mman.h>
#include <thread>

namespace kv {

namespace {

// Catalog files smaller than this are read, and indexes smaller than this searched, by one thread.
constexpr std::int64_t ParallelBytes = 8 << 20;

int threadCount()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

std::atomic<detail::WorkerFault> workerFault{nullptr};

// The threads that read the catalog and search the index, started once and kept for the
// program's life.
QThreadPool& workers()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(std::max(1, threadCount() - 1));
        pool.setExpiryTimeout(-1);
        return true;
    }();
    (void)configured;
    return pool;
}

template <typename Work> void runShare(Work& work, int part)
{
    if (const detail::WorkerFault fault = workerFault.load())
        fault(part);
    work(part);
}

// Runs work(0) .. work(parts - 1): the first here, the others on the workers, and any of those
// the workers have not begun by the time the first is done here too. What one of them throws
// is thrown here once all are done.
template <typename Work> void inParallel(int parts, Work&& work)
{
    if (parts <= 1) {
        runShare(work, 0);
        return;
    }
    std::latch done(parts - 1);
    struct Share final : QRunnable
    {
        Share(Work& work, int part, std::latch& done) : work(work), part(part), done(done)
        {
            setAutoDelete(false);
        }
        void run() override
        {
            try {
                runShare(work, part);
            } catch (...) {
                error = std::current_exception();
            }
            done.count_down();
        }
        Work& work;
        int part;
        std::latch& done;
        std::exception_ptr error;
    };
    std::vector<std::unique_ptr<Share>> shares;
    shares.reserve(std::size_t(parts - 1));
    for (int part = 1; part < parts; ++part) {
        shares.push_back(std::make_unique<Share>(work, part, done));
        workers().start(shares.back().get());
    }
    std::exception_ptr error;
    try {
        runShare(work, 0);
    } catch (...) {
        error = std::current_exception();
    }
    for (const std::unique_ptr<Share>& share : shares) {
        if (workers().tryTake(share.get()))
            share->run();
    }
    done.wait();
    for (const std::unique_ptr<Share>& share : shares) {
        if (!error)
            error = share->error;
    }
    if (error)
        std::rethrow_exception(error);
}

// One stretch of one table: the rows in `range`, or the whole table.
struct Unit
{
    int category = 0;
    std::optional<RowidRange> range;
};

// The title order's prefix key of a folded title from byte `from` on.
std::uint64_t titleBytes(const char* text, std::uint32_t length, std::uint32_t from)
{
    return TitlePrefixKey(std::string_view(text, length), from);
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

// A reading thread's share of the rows: what it made of one stretch of the catalog. Its entries
// are numbered from 0 here; the index gives them their place among the others.
struct RowShare
{
    std::vector<FindIndex::Chunk> chunks;
    std::vector<std::unique_ptr<FindIndex::Entry[]>> entryBlocks;
    std::vector<std::unique_ptr<FindIndex::TitleKeys[]>> keyBlocks;
    std::uint32_t count = 0;
    std::array<std::uint32_t, 256> byteCounts{};
    std::size_t nextSample = 0; // in the next entry's bytes
    std::size_t textBytes = 0;
    CatalogStatus status; // NoTable when the stretch's table could not be read, CannotRead the file

    // The title and text folded straight from where the engine holds them into the chunk, and
    // what the index needs of them taken while they are in the cache.
    void add(int category, std::int64_t rowid, const char* name, std::size_t nameLength, const char* text,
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

const QString& tableName(int category)
{
    return CategoryTable()[std::size_t(category)].table;
}

void readUnit(CatalogReader& reader, const Unit& unit, RowShare& share, const std::atomic<bool>* cancel)
{
    share.status = reader.visitRows(
        tableName(unit.category), unit.range,
        [&share, category = unit.category](qint64 rowid, std::string_view name, std::string_view text) {
            share.add(category, rowid, name.data(), name.size(), text.data(), text.size());
        },
        cancel);
    share.trim();
}

// The stretches to read: each category table whole, or, for a large file, cut into `pieces`
// rowid ranges so that the threads share the work evenly. A category whose table is missing or
// cannot be looked at is marked in `skipped`.
std::vector<Unit> planUnits(CatalogReader& reader, int pieces, std::vector<bool>& skipped)
{
    std::vector<Unit> units;
    for (int category = 0; category < int(CategoryTable().size()); ++category) {
        if (!reader.hasTable(tableName(category))) {
            skipped[std::size_t(category)] = true;
            continue;
        }
        if (pieces <= 1) {
            units.push_back({category, std::nullopt});
            continue;
        }
        std::optional<RowidRange> range;
        if (!reader.rowidRange(tableName(category), range).ok()) {
            skipped[std::size_t(category)] = true;
            continue;
        }
        if (!range)
            continue; // an empty table
        const auto first = static_cast<unsigned long long>(range->first);
        const auto span = static_cast<unsigned long long>(range->last) - first;
        const unsigned long long step = span / unsigned(pieces) + 1;
        for (unsigned long long from = 0; from <= span; from += step) {
            const unsigned long long to = std::min(span, from + step - 1);
            units.push_back({category, RowidRange{qint64(first + from), qint64(first + to)}});
            if (to == span)
                break;
        }
    }
    return units;
}

} // namespace

// Builds an index from the shares its threads read.
struct IndexBuilder
{
    // Takes the shares over in their order: their chunks and blocks as they are, each share's
    // entries numbered on from the first block it brings.
    static void assemble(FindIndex& index, std::vector<RowShare>& shares)
    {
        std::size_t chunks = 0, blocks = 0;
        for (const RowShare& share : shares) {
            chunks += share.chunks.size();
            blocks += share.entryBlocks.size();
        }
        index.m_chunks.reserve(chunks);
        index.m_entryBlocks.reserve(blocks);
        index.m_keyBlocks.reserve(blocks);
        for (RowShare& share : shares) {
            const auto base = std::uint32_t(index.m_entryBlocks.size() << FindIndex::BlockBits);
            if (share.count > 0)
                index.m_spans.push_back({base, base + share.count});
            index.m_count += share.count;
            index.m_textBytes += share.textBytes;
            for (std::size_t b = 0; b < index.m_byteCounts.size(); ++b)
                index.m_byteCounts[b] += share.byteCounts[b];
            for (FindIndex::Chunk& chunk : share.chunks) {
                chunk.firstEntry += base;
                chunk.endEntry += base;
                index.m_chunks.push_back(std::move(chunk));
            }
            for (auto& block : share.entryBlocks)
                index.m_entryBlocks.push_back(std::move(block));
            for (auto& block : share.keyBlocks)
                index.m_keyBlocks.push_back(std::move(block));
            share = RowShare();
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
                    // Titles that fold alike, by their UTF-8 bytes: the code point order the
                    // title order breaks such ties in.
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
    // Out of memory, on any of the threads, the reading ends like any other that fails.
    try {
        auto index = std::make_shared<FindIndex>();
        const CatalogSignature before = CatalogSignature::of(path);
        if (!before.exists)
            return fail(CatalogStatus::CannotOpen, QStringLiteral("unable to open database file"));

        CatalogReader planner;
        CatalogStatus opened = planner.open(path);
        if (opened.ok())
            opened = planner.checkReadable(); // a file that is no database fails right here
        if (!opened.ok())
            return fail(opened.code, opened.message);
        const int threads = before.size >= ParallelBytes ? threadCount() : 1;
        std::vector<bool> skipped(CategoryTable().size(), false);
        const std::vector<Unit> units = planUnits(planner, threads, skipped);

        std::vector<RowShare> shares(units.size());
        std::atomic<std::size_t> next{0};
        inParallel(std::min<int>(threads, int(units.size())), [&](int thread) {
            CatalogReader own;
            CatalogReader* reader = &planner;
            if (thread > 0) {
                const CatalogStatus ownOpened = own.open(path);
                if (!ownOpened.ok()) {
                    for (std::size_t u; (u = next.fetch_add(1)) < units.size();)
                        shares[u].status = {CatalogStatus::CannotRead, ownOpened.message};
                    return;
                }
                reader = &own;
            }
            for (std::size_t u; (u = next.fetch_add(1)) < units.size() && !cancelled(cancel);)
                readUnit(*reader, units[u], shares[u], cancel);
        });
        if (cancelled(cancel))
            return fail(CatalogStatus::Failed, QStringLiteral("cancelled"));
        // A table the engine cannot read through (another shape, a damaged page) costs its
        // category alone; a file that cannot be read (locked, gone) costs the whole reading.
        for (std::size_t u = 0; u < shares.size(); ++u) {
            if (shares[u].status.code == CatalogStatus::CannotRead)
                return fail(CatalogStatus::CannotRead, shares[u].status.message);
            if (!shares[u].status.ok())
                skipped[std::size_t(units[u].category)] = true;
        }
        for (std::size_t u = 0; u < shares.size(); ++u) {
            if (skipped[std::size_t(units[u].category)])
                shares[u] = RowShare();
        }
        for (std::size_t category = 0; category < skipped.size(); ++category) {
            if (skipped[category])
                index->m_skipped.push_back(int(category));
        }

        IndexBuilder::assemble(*index, shares);
        // Rows read while another program changed the file may mix two states: such an index
        // matches no state of the file, and the next look at the file reads it again.
        if (CatalogSignature::of(path) == before)
            index->m_signature = before;
        if (status)
            *status = {};
        return index;
    } catch (const std::bad_alloc&) {
        return fail(CatalogStatus::CannotRead, QStringLiteral("out of memory"));
    }
}

FindIndex::FindIndex() = default;
FindIndex::~FindIndex() = default;

int FindIndex::categoryOf(std::uint32_t entry) const
{
    return entryAt(entry).category;
}

void detail::SetWorkerFault(WorkerFault fault)
{
    workerFault.store(fault);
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
    CatalogReader reader;
    // Only for showing: never wait long.
    if (entries.empty() || !reader.open(path, 200).ok())
        return texts;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entryAt(entries[i]);
        reader.readRow(tableName(entry.category), entry.rowid,
                       [&](std::string_view stored, std::string_view text) {
                           if (stored == std::string_view(entry.name(), entry.titleLength))
                               texts[i] = QString::fromUtf8(text.data(), qsizetype(text.size()));
                       });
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
