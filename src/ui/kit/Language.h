#pragma once

namespace kv {

struct Services;

// The localization pass: validates Lang and, for the slang language, sets the texts of every
// window of the table that exists now, found by their designated names.
void ApplyLanguage(const Services& services);

} // namespace kv
