#include "ui/main/CategoryListing.h"

#include "ui/main/EntryListModel.h"

namespace kv {

CategoryListing ReadCategoryListing(const QString& catalogPath, const QString& table)
{
    CategoryListing listing;
    listing.table = table;
    listing.names = Catalog(catalogPath).listNames(table, &listing.status);
    if (listing.names)
        EntryListModel::sortTitles(*listing.names);
    return listing;
}

std::future<CategoryListing> ReadCategoryListingAhead(const QString& catalogPath, const QString& table)
{
    return std::async(std::launch::async, ReadCategoryListing, catalogPath, table);
}

} // namespace kv
