// The log and the two monotonic clocks.
#pragma once

#include <cstdint>
#include <string>

#include "text/escape_controls.h"

// One log line on standard error: the formatted text, one line feed, and a
// flush, so a launcher reading a pipe sees each line at once.
void logf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A wide name for a log line: escaped as escapeControls does and written as
// UTF-8, on every system. ("%ls" would write it in the C library's
// character set: on Windows the ANSI code page, which cuts every name
// outside it.)
std::string logName(const wchar_t* text);

// The performance counter's ticks now, and its frequency (fixed while the
// system runs, so read once): every clock reading of the program goes
// through these.
std::int64_t counterTicks();
std::int64_t counterFrequency();

// Microseconds and milliseconds on the performance counter's time line.
std::int64_t nowUs();
std::int64_t nowMs();

// Whole units of `ticks` of a `frequency`-tick counter, without overflowing
// 64 bits: whole seconds and the remainder are scaled separately.
constexpr std::int64_t ticksToUnits(std::int64_t ticks, std::int64_t frequency, std::int64_t unitsPerSecond) {
    return (ticks / frequency) * unitsPerSecond + (ticks % frequency) * unitsPerSecond / frequency;
}

// The 32-bit value of a status, for "0x%08lx".
inline unsigned long statusText(std::int32_t status) { return static_cast<std::uint32_t>(status); }
