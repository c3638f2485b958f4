// Outside text made safe for a log line, for the program's own lines and for
// those the platform layer writes.
#pragma once

#include <string>

// Text from outside the program (a program's file name, a monitor's or an
// encoder's name, a command-line value, a system service's error message)
// as it goes into a log line: every character that ends a line for some
// reader or that a terminal acts on is written as an escape ("\n", "\r",
// "\t", "\x1b", "\u2028"), and so is a byte that is no UTF-8, so one log
// call stays one line whatever the text holds. Backslashes are kept as they
// are: Windows paths and device names are full of them.
std::string escapeControls(const char* text);
std::wstring escapeControls(const wchar_t* text);
