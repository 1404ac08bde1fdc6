// Linked into the tests and benchmarks only (see CMakeLists.txt).

#include "net/NetModule.h"

namespace {

[[maybe_unused]] const bool pointed = (kv::SetNetModulePath(QStringLiteral(KV_NET_MODULE)), true);

} // namespace
