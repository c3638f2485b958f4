// The launcher's life: devices watched, reverse forwards set, one sender
// after another, until a signal or a sender's code says to stop.
#pragma once

#include <string>

#include "launch_options.h"

// `adb` and `sender` are the programs found; returns the exit code.
int runLauncher(const LaunchOptions& options, const std::string& adb, const std::string& sender);

// `vym-launch --list`: the desktop's monitors and what it does for the
// tablet's own, in words; returns the exit code.
int listDesktop(const std::string& sender);
