#pragma once

#include <QString>

namespace kv::test {

// A tmpfs of `size` ("64k", "1M") mounted on a folder, made when missing, for the paths a full
// disk takes; nothing is mounted where that is not allowed (not root), and `mounted` says so.
struct TinyDisk
{
    TinyDisk(const QString& folder, const QString& size);
    ~TinyDisk();
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;

    // Fills what is left of the disk with one file; unfill() gives the room back.
    void fill() const;
    void unfill() const;
    // Remounts the disk read-only; false where that is refused.
    bool readOnly() const;

    QString path;
    bool mounted = false;
};

} // namespace kv::test
