#pragma once

// How the index holds its entries: for find's own sources (and its tests) only.

#include "find/FindIndex.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kv {

// One entry's record in a chunk: the folded title, NUL, the folded text, NUL, then the title as
// stored (as long as the folded one), NUL.
struct FindIndex::Entry
{
    const char* record;
    std::uint32_t titleLength;
    std::uint32_t textLength;
    std::int64_t rowid;
    std::uint8_t category;

    const char* text() const { return record + titleLength + 1; }
    const char* name() const { return text() + textLength + 1; }
    std::size_t recordLength() const { return std::size_t(titleLength) * 2 + textLength + 3; }
};

// The first sixteen bytes of an entry's folded title, for ordering titles by integers.
struct FindIndex::TitleKeys
{
    std::uint64_t first;
    std::uint64_t second;
};

struct FindIndex::Chunk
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
    std::uint32_t firstEntry = 0; // the entries stored in it, numbered one after another
    std::uint32_t endEntry = 0;
};

inline const FindIndex::Entry& FindIndex::entryAt(std::uint32_t entry) const
{
    return m_entryBlocks[entry >> BlockBits][entry & (BlockSize - 1)];
}

inline const FindIndex::TitleKeys& FindIndex::keysOf(std::uint32_t entry) const
{
    return m_keyBlocks[entry >> BlockBits][entry & (BlockSize - 1)];
}

namespace detail {

// Called by each thread of a reading or a search as it starts its share, with the share's number
// (0 is the thread that called load() or search()); tests throw from it to see a thread fail.
// Null in the program.
using WorkerFault = void (*)(int share);
void SetWorkerFault(WorkerFault fault);

} // namespace detail

} // namespace kv
