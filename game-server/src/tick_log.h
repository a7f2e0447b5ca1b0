// A line per tick for the load benchmark, off unless the environment names a
// file (DHC_TICK_LOG=path, set by bench/run-load): the tick number, the
// microseconds the tick's work took, the messages refused at full output
// buffers since start, whether the periodic save round ran in the tick and
// the microseconds of it spent writing to the database.
//   "tick 1234 us 5120 dropped 0 saving 1 save_us 310"
#pragma once

#include <cstdint>

struct server;

// Opens the file DHC_TICK_LOG names, if any; a file that cannot be opened is
// reported on stderr and the log stays off.
void tick_log_open();

// Around the work of one tick: begin at its start, end after its last phase.
void tick_log_begin(const server* s);
void tick_log_end(const server* s);
