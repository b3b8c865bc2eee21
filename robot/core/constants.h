// Constants shown to users and written to files.
#pragma once

#include <string>

inline const std::string program_name = "Brindlex";
inline const std::string program_version = "1.11";
inline const std::string edition_tag = "Linux";
inline const std::string separator_line(77, '-');
