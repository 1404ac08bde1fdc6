#pragma once

#include <QByteArray>

namespace kv {

// A data resource that the program carries, by its number (1 is the credits music);
// empty when there is none.
QByteArray ProgramResource(int number);

} // namespace kv
