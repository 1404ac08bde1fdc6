#pragma once

#include "catalog/Catalog.h"

#include <QString>
#include <QStringList>
#include <future>
#include <optional>

namespace kv {

// The titles of one category as the main list shows them: read from the catalog and sorted in
// the list's order.
struct CategoryListing
{
    QString table;
    std::optional<QStringList> names; // nothing when the catalog could not be read
    CatalogStatus status;             // why not
};

CategoryListing ReadCategoryListing(const QString& catalogPath, const QString& table);

// The same, read and sorted on a thread of its own. At start-up the category the main window
// opens with is read while the window is being built: the two take about as long, and a second
// processor core does one of them.
std::future<CategoryListing> ReadCategoryListingAhead(const QString& catalogPath, const QString& table);

} // namespace kv
