#pragma once

namespace kv {

// A place where a test may stop the process: right after a catalog statement, and in each
// step of writing a whole file (Options.ini, exports): opened, written, put in place. Test builds only:
// there, KESTROVAN_CRASH_AFTER=N kills the process (SIGKILL) at its N-th crash point, so a test can interrupt
// a change between any two of its steps. Elsewhere it does nothing.
void CrashPoint();

} // namespace kv
