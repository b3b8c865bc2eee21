# Fails when a source file of the tree is named by no CMakeLists.txt: the build lists its files
# one by one, so a file that nobody added would be neither built nor tested.
# Each directory's files are looked for (by their name without extension) in the CMakeLists.txt
# that owns them.
set(owners
  "robot/platform=robot/platform" "robot/core=robot/core" "robot/netmail=robot/netmail"
  "robot/echo=robot/echo" "robot/hatch=robot/hatch" "robot/app=robot/app"
  "converter=converter" "bench=bench" "tests/e2e=tests" "tests/network=tests"
  "tests/fuzz=tests" "tests/support=.")
set(missing "")
foreach(pair IN LISTS owners)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 dir)
  list(GET parts 1 owner)
  file(READ ${SOURCE_DIR}/${owner}/CMakeLists.txt text)
  file(GLOB files ${SOURCE_DIR}/${dir}/*.cpp)
  foreach(file IN LISTS files)
    get_filename_component(stem ${file} NAME_WE)
    string(FIND "${text}" "${stem}" at)
    if(at EQUAL -1)
      list(APPEND missing "${dir}/${stem}.cpp (add it to ${owner}/CMakeLists.txt)")
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " shown)
  message(FATAL_ERROR "Source files that no CMakeLists.txt names:\n  ${shown}")
endif()
