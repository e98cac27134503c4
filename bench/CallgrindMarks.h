#pragma once
// Phase marks for callgrind runs (bench/callgrind.sh). Without valgrind's headers
// the marks do nothing, so the benchmarks build anywhere.

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif
