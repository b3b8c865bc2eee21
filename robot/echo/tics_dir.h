// The TICS directory, where the TICs for the links are written.
#pragma once

#include <string>

#include "robot/core/settings.h"

/// tics_dir ending in a backslash, or "" (the current directory) when it is empty.
std::string tics_directory(const GlobalSettings& settings);

/// Creates tics_dir (a name of our own making) and ends its text in a backslash; an empty one
/// stays empty.
void make_tics_dir(GlobalSettings& settings);
