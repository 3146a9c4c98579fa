# Writes the build identification header: the source revision and the time of the first build
# of that revision. Run at every build; the header changes only when the revision does.
# Usage: cmake -DSOURCE_DIR=<dir> -DOUTPUT=<header> -DTWEAK=<n> -P TavrinBuildInfo.cmake
set(revision "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE found RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(status EQUAL 0 AND found)
    set(revision "${found}")
  endif()
endif()
if(EXISTS ${OUTPUT})
  file(STRINGS ${OUTPUT} previous REGEX "TAVRIN_BUILD_REVISION ")
  if(previous MATCHES "\"${revision}\"")
    return()
  endif()
endif()
string(TIMESTAMP stamp "%Y%m%d-%Hh%Mm%S")
file(WRITE ${OUTPUT} "#pragma once\n// Made at build time: the source revision and when it was first built.\n"
  "#define TAVRIN_BUILD_REVISION \"${revision}\"\n"
  "#define TAVRIN_BUILD_TIME \"${stamp}_${TWEAK}\"\n")
