// Area directories, and areas created for an uplink's TIC.
#pragma once

#include <string>

#include "robot/core/address.h"
#include "robot/core/new_area.h"
#include "robot/core/settings.h"
#include "robot/echo/tic.h"

struct EchoRun;

/// The configured area of this name (letter case ignored), nullptr when there is none.
AreaRecord* find_area(GlobalSettings& settings, const std::string& name);

/// The area's directory, ending in a backslash: transit_dir for Transit areas, else by its path
/// (empty: new_areas_dir, a number or "*text" into directory_list, else the directory itself).
/// The area stays as it is; the directory-list lines a "*text" path looks at are upper-cased.
std::string area_directory(GlobalSettings& settings, const AreaRecord& area);

/// Stores into the area's path what area_directory reads from it: new_areas_dir for an empty
/// path, a "*text" path upper-cased; the toss and the hatch keep it so for the write-back.
void store_area_path(const GlobalSettings& settings, AreaRecord& area);

/// Why the area that `tic` names may not be created now, as a reason line: MaxNewAreas areas
/// made in this run already, or its lines would make brindlex.ctl longer than its reader
/// takes; "" when it may.
std::string new_area_refusal(EchoRun& run, const TicRecord& tic);

/// Creates the area that `tic` names for an uplink's TIC received on `receiving` (an own
/// address), appends it to the areas and returns it; sets areas_changed and counts it among
/// the run's new areas.
AreaRecord& create_area(EchoRun& run, TicRecord& tic, const FidoAddress& receiving);
