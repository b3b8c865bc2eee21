// lisdor's conversion: the records of filecfg.pro into the lines of dir.frq.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

/// One file area of ProBoard 2.xx; only these parts of it are used.
constexpr std::size_t filecfg_record_size = 266;
constexpr std::size_t filecfg_name_offset = 0;
constexpr std::size_t filecfg_directory_offset = 160;
constexpr std::size_t filecfg_topfiles_offset = 251;

/// Writes the directory of every area read from `input` that is not left out into `output`
/// (open descriptors), a CR LF line each; `say` gets the console lines, without line ends.
/// False when a write failed.
bool convert_records(int input, int output, const std::function<void(const std::string&)>& say);
