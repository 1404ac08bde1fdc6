#include "core/CrashPoint.h"

#ifdef KESTROVAN_CRASH_POINTS
#include <QtGlobal>
#include <atomic>
#include <csignal>
#endif

namespace kv {

void CrashPoint()
{
#ifdef KESTROVAN_CRASH_POINTS
    static const int limit = qEnvironmentVariableIntValue("KESTROVAN_CRASH_AFTER");
    static std::atomic<int> count = 0;
    if (limit > 0 && ++count == limit)
        std::raise(SIGKILL);
#endif
}

} // namespace kv
