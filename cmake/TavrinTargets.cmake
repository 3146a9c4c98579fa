# Helpers shared by every folder of the project.

# Warning flags for our own code only (JUCE and the SDK build without them).
add_library(tavrin_warnings INTERFACE)
target_compile_options(tavrin_warnings INTERFACE -Wall -Wextra)

# tavrin_library(<name> [RECURSE dirs...] [INCLUDE dirs...] [LINK libs...] [EXCLUDE regexes...])
# A static PIC library from every .cpp directly in the folder, plus every .cpp below
# each RECURSE folder (relative to this folder). Include folders default to this folder
# (and src/ when it exists). Without sources yet it is an interface library, so that
# dependent targets configure either way.
function(tavrin_library name)
  cmake_parse_arguments(ARG "" "" "RECURSE;INCLUDE;LINK;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_RECURSE)
    file(GLOB_RECURSE subsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND srcs ${subsrcs})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  set(incs ${CMAKE_CURRENT_SOURCE_DIR})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src)
    list(APPEND incs ${CMAKE_CURRENT_SOURCE_DIR}/src)
  endif()
  foreach(inc IN LISTS ARG_INCLUDE)
    list(APPEND incs ${CMAKE_CURRENT_SOURCE_DIR}/${inc})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${incs})
    target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE tavrin_warnings)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${incs})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# The executables of every test labelled "concurrency" (tools/tsan.sh builds only these).
if(TAVRIN_BUILD_TESTS)
  add_custom_target(concurrency_tests)
endif()

# tavrin_tests(<name> [DIR dir] [LINK libs...] [XVFB] [MAIN gtest|juce] [CONCURRENCY filter])
# One gtest executable from every .cpp of DIR (default: tests/), discovered by ctest.
# XVFB runs each test under a private Xvfb display (tools/xvfb-test.sh). CONCURRENCY is a
# gtest filter ("Suite.*:Other.*") of the tests that exercise threads.
function(tavrin_tests name)
  if(NOT TAVRIN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "XVFB" "DIR;MAIN;CONCURRENCY" "LINK;SOURCES" ${ARGN})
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
  set(labels "")
  if(ARG_XVFB)
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/xvfb-test.sh)
    set(labels xvfb)
  endif()
  if(ARG_CONCURRENCY)
    # The tests that exercise threads also get the label "concurrency" (run under the
    # thread sanitizer by tools/tsan.sh), and the executable joins concurrency_tests.
    set(others "")
    if(labels)
      set(others PROPERTIES LABELS "${labels}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_CONCURRENCY}" ${others})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_CONCURRENCY}"
      TEST_LIST ${name}_CONCURRENCY_TESTS)
    # Discovery flattens a list of labels, so they are set by a script that ctest reads
    # after the discovered tests.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_concurrency_labels.cmake)
    file(WRITE ${script} "if(${name}_CONCURRENCY_TESTS)\n"
      "  set_tests_properties(\${${name}_CONCURRENCY_TESTS} PROPERTIES LABELS \"${labels};concurrency\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
    add_dependencies(concurrency_tests ${name})
  elseif(labels)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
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

# tavrin_example_images(<target>): Tavrin's example editor images (examples/tavrin/resources)
# copied beside <target>'s program after each link, where the resource look-up finds them.
function(tavrin_example_images target)
  if(NOT TARGET ${target})
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/examples/tavrin/resources
            $<TARGET_FILE_DIR:${target}>/resources
    VERBATIM)
endfunction()
