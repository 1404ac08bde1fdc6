#pragma once

// Benchmark builds only. With KESTROVAN_REPORT_SHOWN set, the process watches for the first
// paint of the list named "List1" while that list holds at least one row; once the paint has
// reached the window it writes one line to standard output,
//   shown <CLOCK_MONOTONIC nanoseconds> <VmHWM kB>
// and ends at once, so a benchmark can time the start-up of the real program and of its floor
// the same way and read their peak memory at that moment. Linking ShownReport.cpp into an
// executable is all it takes; without the variable nothing changes.
