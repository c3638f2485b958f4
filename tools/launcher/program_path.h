// Where the launcher finds the programs it runs.
#pragma once

#include <string>

// `name` in a directory of PATH, as the shell would find it; empty when none.
std::string findOnPath(const std::string& name);

// `name` in the launcher's own directory, where the package puts the sender;
// empty when it is not there.
std::string besideSelf(const std::string& name);

bool isExecutable(const std::string& path);
