#pragma once

#include <QString>
#include <cstdint>

namespace kv {

// What tells one state of the catalog file from another without reading it: the file's identity,
// size and time of change, and the change counter the engine keeps in the file's header (raised
// by every committed change in the rollback-journal mode the catalog uses), plus the write-ahead
// log a file left in that mode by another tool may have. Reading it costs two stat calls and
// four bytes of the header.
struct CatalogSignature
{
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds
    std::uint32_t changeCounter = 0;
    std::int64_t logSize = -1; // -1: no write-ahead log
    std::int64_t logModified = 0;

    static CatalogSignature of(const QString& path);
    bool operator==(const CatalogSignature&) const = default;
};

} // namespace kv
