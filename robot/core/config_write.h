// Writing the area definitions back into brindlex.ctl.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "robot/core/config.h"

struct Run;
struct AreaRecord;

/// brindlex.ctl as read, and what the write-back of its areas keeps through the run.
struct ConfigSource {
  /// The areas changed since they were read or last written back.
  bool areas_changed = false;
  /// The longest brindlex.ctl this run reads and writes back (config_file_limit but in tests).
  std::size_t config_limit = config_file_limit;
  /// The file as read up to its first area (all of it without areas), config_head_length
  /// bytes: written back as they stand.
  std::string config_text;
  std::size_t config_head_length = 0;
  /// What a write-back of the areas would write, in bytes, once worked out (config_size_known).
  std::size_t config_size = 0;
  bool config_size_known = false;
  /// The first change of the run refused because brindlex.ctl would grow too long ("" none),
  /// and whether the sysop has been told.
  std::string config_full_text;
  bool config_full_told = false;
};

/// Writes the head of the configuration and every area back into brindlex.ctl; false when it
/// could not be written (the old file then stays as it was).
bool rewrite_configuration(Run& run);

/// Writes the areas back when one changed since the last write-back: true when brindlex.ctl
/// holds them (also when nothing changed), false when the write failed (logged; they stay
/// marked as changed).
bool write_back_if_changed(Run& run);

/// Bytes the line "<keyword> <value>" takes in brindlex.ctl (the value up to its first line end).
std::size_t config_line_size(std::string_view keyword, std::string_view value);

/// Bytes the lines of one area take in brindlex.ctl, its separator included.
std::size_t area_text_size(const AreaRecord& area);

/// True when brindlex.ctl, written back with `more` bytes added to the areas as they are now,
/// is no longer than its reader takes. The size is worked out on the first call of a run and
/// then kept up to date through configuration_resized and each write-back.
bool configuration_fits(Run& run, std::size_t more);

/// Tells the size kept for configuration_fits that an area's lines went from `before` bytes to
/// `after` bytes (0 before: an area was added).
void configuration_resized(ConfigSource& source, std::size_t before, std::size_t after);

/// Logs the first change of a run refused because brindlex.ctl would grow too long and keeps
/// its text (config_full_text) for a note to the sysop; later ones are not repeated.
void note_config_full(Run& run, const std::string& text);
