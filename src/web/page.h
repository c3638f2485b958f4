// The tablet's page, src/web/page.html, built into the program so that
// nothing is installed beside it.
#pragma once

#include <cstddef>

extern const unsigned char kPage[];
extern const std::size_t kPageSize;
// The Content-Security-Policy it is served with: its own script and style
// only, and connections only back to this program.
extern const char kPagePolicy[];
