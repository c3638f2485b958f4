// The launcher's output: one line at a time on standard output, each with
// the local time, flushed at once so a journal or a terminal shows it as it
// happens.
#pragma once

void sayf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
