#pragma once

#include "catalog/Catalog.h"

class QWidget;

namespace kv {

struct Services;

// The Russian text the user reads when an operation on the catalog fails.
QString CatalogErrorText(const CatalogStatus& status);
// Shows that text in a box with the title "Ошибка" and the critical icon.
void ShowCatalogError(const Services& services, QWidget* owner, const CatalogStatus& status);

} // namespace kv
