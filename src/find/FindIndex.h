#pragma once

#include "catalog/Catalog.h"
#include "find/CatalogSignature.h"
#include "find/FindQuery.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
    // Reads the whole catalog. nullptr (and `status` set) when the file cannot be read; a
    // category table missing from the file is left out. Stops early, returning nullptr, once
    // `cancel` is set. The reading is spread over a few threads when the catalog is large.
    static std::shared_ptr<const FindIndex>
    load(const QString& path, const std::atomic<bool>* cancel = nullptr, CatalogStatus* status = nullptr);

    FindResults search(const FindQuery& query, const std::atomic<bool>* cancel = nullptr) const;

    std::size_t size() const { return m_entries.size(); }
    // The position of the entry's category in CategoryTable().
    int categoryOf(std::uint32_t entry) const { return m_entries[entry].category; }
    std::int64_t rowidOf(std::uint32_t entry) const { return m_entries[entry].rowid; }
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

    struct Entry
    {
        std::uint32_t chunk;
        std::uint32_t offset; // of the folded title in the chunk; the text follows its NUL
        std::uint32_t titleLength;
        std::uint32_t textLength;
        std::uint32_t nameOffset; // of the title as stored, in m_names
        std::uint32_t nameLength;
        std::int64_t rowid;
        std::uint8_t category;
    };
    // The first sixteen bytes of an entry's folded title, for ordering titles by integers.
    struct TitleKeys
    {
        std::uint64_t first;
        std::uint64_t second;
    };
    struct Chunk
    {
        // The pages mapped for the chunk, given back when it goes.
        struct Unmap
        {
            Unmap() : mapped(0) {}
            explicit Unmap(std::size_t bytes) : mapped(bytes) {}
            void operator()(char* data) const;
            std::size_t mapped;
        };
        std::unique_ptr<char, Unmap> data;
        std::uint32_t used = 0;
        std::uint32_t capacity = 0;
        std::uint32_t firstEntry = 0; // the entries stored in it, in order
        std::uint32_t endEntry = 0;
    };

private:
    friend struct IndexBuilder;
    struct Hit
    {
        std::uint32_t entry;
        bool titleHoldsAll;
    };
    struct Needle;
    Needle needleFor(const std::string& word) const;
    void scanChunk(const Chunk& chunk, const Needle& needle, std::vector<Hit>& hits) const;
    std::uint32_t entryAt(std::uint32_t from, std::uint32_t end, std::uint32_t offset) const;

    std::vector<Chunk> m_chunks;
    std::vector<Entry> m_entries;
    std::string m_names;
    std::vector<TitleKeys> m_titleKeys;            // each entry's
    std::array<std::uint32_t, 256> m_byteCounts{}; // sampled, to look for the rarest byte of a word
    // The entries in alphabetical order of their titles, worked out the first time a search finds
    // so many entries that walking this order beats sorting them.
    const std::vector<std::uint32_t>& byTitle() const;
    mutable std::once_flag m_byTitleOnce;
    mutable std::vector<std::uint32_t> m_byTitle;
    CatalogSignature m_signature;
    std::size_t m_textBytes = 0;
};

} // namespace kv
