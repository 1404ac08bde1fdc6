#pragma once

#include <QString>
#include <QStringList>

namespace kv::bench {

// The most titles the main list is meant to hold.
inline constexpr int EntryCount = 32767;

// `count` titles of mixed case and script, in random order; the same seed gives the same titles.
QStringList makeNames(int count = EntryCount, unsigned seed = 20240607);

// Creates Kestrovan.dat in `folder`, then fills each of the first `tables` category tables (in
// canonical order, Programs always among them) with `perTable` entries in one transaction.
// Programs gets makeNames() with the default seed. Entry texts are a few words to a few lines,
// or the word "text" when `variedTexts` is false. Dies on any error.
void makeCatalog(const QString& folder, int tables = 1, int perTable = EntryCount, bool variedTexts = true);

} // namespace kv::bench
