# Helpers shared by every folder of the project.

# Warning flags for our own code only (JUCE and the SDK build without them).
add_library(tavrin_warnings INTERFACE)
target_compile_options(tavrin_warnings INTERFACE -Wall -Wextra)

# tavrin_library(<name> [SOURCES_DIR <dir>] [LINK libs...])
# A static PIC library from every .cpp directly in the folder (tests/ and other
# subfolders stay out unless listed as SUBDIRS).
function(tavrin_library name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;LINK;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    file(GLOB subsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND srcs ${subsrcs})
  endforeach()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE tavrin_warnings)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# tavrin_tests(<name> [DIR dir] [LINK libs...] [XVFB] [MAIN gtest|juce])
# One gtest executable from every .cpp of DIR (default: tests/), discovered by ctest.
# XVFB runs each test under a private Xvfb display (tools/xvfb-test.sh).
function(tavrin_tests name)
  if(NOT TAVRIN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "XVFB" "DIR;MAIN" "LINK;SOURCES" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR tests)
  endif()
  if(NOT ARG_MAIN)
    set(ARG_MAIN gtest)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  list(APPEND srcs ${ARG_SOURCES})
  add_executable(${name} ${srcs})
  if(ARG_MAIN STREQUAL "juce")
    target_link_libraries(${name} PRIVATE tavrin_test_main_juce)
  else()
    target_link_libraries(${name} PRIVATE tavrin_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINK} tavrin_test_support GTest::gtest GTest::gmock tavrin_warnings)
  target_compile_definitions(${name} PRIVATE
    TAVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TAVRIN_BINARY_DIR="${PROJECT_BINARY_DIR}"
    TAVRIN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/data")
  if(ARG_XVFB)
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/xvfb-test.sh)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "xvfb")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# tavrin_benchmark(<name> SOURCES ... LINK ...)
function(tavrin_benchmark name)
  if(NOT TAVRIN_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark tavrin_warnings)
endfunction()
