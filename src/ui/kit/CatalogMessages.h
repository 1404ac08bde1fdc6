#pragma once

#include "catalog/Catalog.h"

#include <functional>
#include <optional>

class QWidget;

namespace kv {

struct Services;

// The Russian text the user reads when an operation on the catalog fails.
QString CatalogErrorText(const CatalogStatus& status);
// Shows that text in a box with the title "Ошибка" and the critical icon.
void ShowCatalogError(const Services& services, QWidget* owner, const CatalogStatus& status);

// Runs a change of an entry that goes ahead only while the entry holds `shown` (no check when
// nullopt). While the change answers Changed (another copy of the program changed the entry
// meanwhile), asks "Запись была изменена в другой копии программы. " + `question` and, on Yes,
// runs it again against the row as the change found it (`found`). The change's last status, or
// nullopt when the user said No.
std::optional<CatalogStatus>
ChangeAsShown(const Services& services, QWidget* owner, const QString& question,
              std::optional<ShownEntry> shown,
              const std::function<CatalogStatus(const ShownEntry* shown, StoredRow& found)>& change);

} // namespace kv
