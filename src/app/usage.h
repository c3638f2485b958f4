// What `--help` and `--version` print: for a person at a terminal, so it
// goes to standard output, unlike the log.
#pragma once

// The options, exit codes and environment, as the parser knows them.
const char* usageText();
// "vym-sender VERSION".
const char* versionText();
