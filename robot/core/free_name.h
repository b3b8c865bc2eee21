// Finding a free name: trying candidate names in order until one of them is made.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "robot/platform/dos.h"

/// Tries the names `name_of(0)` .. `name_of(count - 1)` in order with `try_name`, which makes
/// the file under a name (ok), finds it taken (exists) or fails (failed). True with `index` and
/// `name` set to the name made; false on a failure or when every name is taken.
template <typename NameOf, typename TryName>
bool claim_free_name(std::size_t count, const NameOf& name_of, const TryName& try_name,
                     std::size_t& index, std::string& name) {
  for (std::size_t i = 0; i < count; ++i) {
    std::string candidate = name_of(i);
    switch (try_name(candidate)) {
      case DosResult::ok:
        index = i;
        name = std::move(candidate);
        return true;
      case DosResult::exists:
        continue;
      case DosResult::failed:
        return false;
    }
  }
  return false;
}
