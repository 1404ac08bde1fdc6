#pragma once

#include "catalog/Catalog.h"
#include "catalog/CatalogSignature.h"
#include "find/FindQuery.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The entries found for a query, best first: the titles that begin with the query, then the
// titles that hold every word, then the rest (the words spread over the title and the text);
// alphabetical within each rank.
struct FindResults
{
    enum Rank
    {
        TitleBegins,
        TitleHoldsAll,
        TextHolds
    };
    std::vector<std::uint32_t> entries;
    std::array<std::size_t, 3> perRank{};
    bool cancelled = false;
};

// Every title and text of the nine categories, folded, in memory: what find anywhere searches.
// Built once from the catalog file, then only read (several threads may search it at once). The
// texts themselves are not kept: what is shown of them is read back from the catalog.
class FindIndex
{
public:
    // Reads the whole catalog. nullptr (and `status` set) when the file cannot be read, or when
    // memory runs out on any thread (CannotRead); a category whose table is missing from the file
    // or cannot be read is left out and named in skippedCategories(). Stops early, returning
    // nullptr, once `cancel` is set. A large catalog is read by a few threads that the program
    // keeps for find anywhere.
    static std::shared_ptr<const FindIndex>
    load(const QString& path, const std::atomic<bool>* cancel = nullptr, CatalogStatus* status = nullptr);

    // Throws std::bad_alloc when memory runs out, on this thread or any that searched with it.
    FindResults search(const FindQuery& query, const std::atomic<bool>* cancel = nullptr) const;

    // The positions in CategoryTable() of the categories left out, in that order.
    const std::vector<int>& skippedCategories() const { return m_skipped; }

    // How many entries the index holds. Entries are numbered from 0, with gaps: a number is
    // valid when a search returned it.
    std::size_t size() const { return m_count; }
    // The position of the entry's category in CategoryTable().
    int categoryOf(std::uint32_t entry) const;
    QString titleOf(std::uint32_t entry) const;

    // The texts of `entries` as the file at `path` holds them now, read in one go; nullopt for
    // an entry whose row is gone or carries another title by now.
    std::vector<std::optional<QString>> readTexts(const QString& path,
                                                  const std::vector<std::uint32_t>& entries) const;

    // The state of the file the index was read from; an index read while the file changed has a
    // signature no file state matches.
    const CatalogSignature& signature() const { return m_signature; }
    // The bytes the index holds, and the UTF-8 bytes of the titles and texts it was read from.
    std::size_t memoryBytes() const;
    std::size_t textBytes() const { return m_textBytes; }

    // What the index keeps of each entry and where (find/IndexStore.h, for find's own sources).
    struct Entry;
    struct TitleKeys;
    struct Chunk;
    // Entries and their keys are kept in blocks of this many, so that the threads that read the
    // catalog each fill blocks of their own and the index takes them over as they are.
    static constexpr unsigned BlockBits = 10;
    static constexpr std::uint32_t BlockSize = 1u << BlockBits;

    FindIndex();
    ~FindIndex();

private:
    friend struct IndexBuilder;
    struct Hit
    {
        std::uint32_t entry;
        bool titleHoldsAll;
    };
    // A word to look for, and which of its bytes to look for first: the two rarest, so that the
    // search stops as seldom as possible to compare.
    struct Needle
    {
        std::string_view word;
        std::size_t rare = 0;
        std::size_t other = 0;
    };

    Needle needleFor(const std::string& word) const;
    void scanChunk(const Chunk& chunk, const Needle& needle, std::vector<Hit>& hits) const;
    std::uint32_t entryIn(std::uint32_t from, std::uint32_t end, const char* at) const;
    const Entry& entryAt(std::uint32_t entry) const;
    const TitleKeys& keysOf(std::uint32_t entry) const;

    std::vector<Chunk> m_chunks;
    std::vector<std::unique_ptr<Entry[]>> m_entryBlocks;
    std::vector<std::unique_ptr<TitleKeys[]>> m_keyBlocks;
    // The numbers in use: each stretch is what one reading thread read of one table.
    struct Span
    {
        std::uint32_t first;
        std::uint32_t end;
    };
    std::vector<Span> m_spans;
    std::size_t m_count = 0;
    std::array<std::uint32_t, 256> m_byteCounts{}; // sampled, to look for the rarest byte of a word
    // The entries in alphabetical order of their titles, worked out the first time a search finds
    // so many entries that walking this order beats sorting them.
    const std::vector<std::uint32_t>& byTitle() const;
    mutable std::once_flag m_byTitleOnce;
    mutable std::vector<std::uint32_t> m_byTitle;
    CatalogSignature m_signature;
    std::size_t m_textBytes = 0;
    std::vector<int> m_skipped;
};

} // namespace kv
