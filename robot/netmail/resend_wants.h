// What %RESEND and %RESCAN ask for: the files an area lists (looked up by the layer that knows
// area directories) and the sends the robot promised, carried out after the robot pass.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "robot/core/settings.h"

/// One file that an area's description list names and that lies in its directory.
struct ListedFile {
  std::string name;          ///< as the list names it
  long long modified = 0;    ///< seconds since 1970 of its last change
  std::string replaces;      ///< the Replaces its TIC had, as the records remember ("" none)
  std::string description;   ///< the first line of its entry, after the name
};

/// The files of one area, in the order of their last change (oldest first).
struct AreaListing {
  std::vector<ListedFile> files;
  std::map<std::string, std::size_t> by_name;  ///< upper-cased name -> index into files
};

/// The listing of an area, built once per run at its first use.
using AreaListingLookup = std::function<const AreaListing&(const AreaRecord& area)>;

/// One file promised to a link: sent again with a TIC of its own.
struct ResendWant {
  std::string link;  ///< the link's full address ("2:5020/3.0")
  std::string area;  ///< the area's tag
  std::string file;  ///< the name the listing gives
};

/// A request whose reply promised files: it goes once they are noted for sending.
struct ResendRequest {
  std::string path;
  bool changed = false;  ///< it changed a list too: it waits for the write-back as well
};
