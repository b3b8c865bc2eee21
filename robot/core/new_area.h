// Areas made for an uplink: their kind, directory and lines as the toss and the robot create
// them.
#pragma once

#include <cstddef>
#include <string>

#include "robot/core/address.h"
#include "robot/core/settings.h"

struct Run;

/// Creates a directory that ends in a separator, as area_directory gives it, with every missing
/// level below its drive's root; the texts start-up makes up itself (TRANSIT, BADPATH,
/// NEWAREAS) as names of our own making. A failure shows later, when a file is moved there.
void make_area_directory(const GlobalSettings& settings, const std::string& dir_text);

/// True when an area of this name may be created and written back into brindlex.ctl: no ';' and
/// no byte below 32.
bool area_name_creatable(const std::string& name);

/// Columns of a line of brindlex.ctl that the reader takes.
constexpr std::size_t config_line_width = 80;

/// The kind a new area of this (upper-case) tag gets: the first *STRING list with a pattern in
/// it, else NEWAREATYPE; `pattern` gets the matching pattern or nullptr.
AreaKind new_area_kind(GlobalSettings& settings, const std::string& tag,
                       const std::string*& pattern);

/// True when the kind line of a new area of this tag ("Private " and the tag, for example)
/// fits the columns of brindlex.ctl, so that it is read back whole.
bool area_tag_fits(GlobalSettings& settings, const std::string& tag);

/// What a new area is made of: its (upper-case) tag, its description (empty: the catalogue's
/// AUTOAREA), the uplink it comes from and the own address it came to.
struct NewArea {
  std::string tag;
  std::string description;
  std::string link;
  FidoAddress receiving;
};

/// The lines an area created for `what` may take at most in brindlex.ctl, in bytes.
std::size_t largest_new_area_size(Run& run, const NewArea& what);

/// Creates the area: its kind by the *STRING keywords or NEWAREATYPE, its directory below NEW
/// by CREATEPATH (made on disk, named in UPDATEFRQ), the link read/write, the receiving address
/// as its AKA when it is not the main one; appends it to the areas, sets areas_changed.
AreaRecord& create_new_area(Run& run, const NewArea& what);
