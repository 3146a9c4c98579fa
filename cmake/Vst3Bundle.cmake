# tavrin_vst3_bundle(<Name> SOURCES files... [LINK libs...] [RESOURCES files...])
# Builds a Linux VST3 bundle:
#   ${CMAKE_BINARY_DIR}/<Name>.vst3/Contents/x86_64-linux/<Name>.so
#   ${CMAKE_BINARY_DIR}/<Name>.vst3/Contents/Resources/<each resource file>
# The module links the VST3 layer and its entry points, is built with hidden visibility and
# -Bsymbolic, and exports only the entry points of the version script, so that it keeps its
# own copies of JUCE, Boost and the SDK inside a host that has others.
set(TAVRIN_VST3_EXPORT_MAP ${PROJECT_SOURCE_DIR}/platform/vst3/vst3-exports.map)

function(tavrin_vst3_bundle name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;RESOURCES" ${ARGN})
  set(bundle ${CMAKE_BINARY_DIR}/${name}.vst3)
  add_library(${name} MODULE ${ARG_SOURCES} $<TARGET_OBJECTS:tavrin_vst3entry>)
  target_link_libraries(${name} PRIVATE ${ARG_LINK} tavrin_vst3layer tavrin_warnings)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/x86_64-linux
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${TAVRIN_VST3_EXPORT_MAP})
  target_link_options(${name} PRIVATE
    -Wl,-Bsymbolic -Wl,--no-undefined -Wl,--version-script=${TAVRIN_VST3_EXPORT_MAP})

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.stamp)
  set(outputs ${stamp})
  set(inputs)
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/Contents/Resources)
  foreach(res IN LISTS ARG_RESOURCES)
    get_filename_component(abs ${res} ABSOLUTE)
    get_filename_component(file ${res} NAME)
    list(APPEND outputs ${bundle}/Contents/Resources/${file})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${abs} ${bundle}/Contents/Resources/${file})
    list(APPEND inputs ${abs})
  endforeach()
  list(APPEND commands COMMAND ${CMAKE_COMMAND} -E touch ${stamp})
  add_custom_command(OUTPUT ${outputs} ${commands} DEPENDS ${inputs}
    COMMENT "Resources of ${name}.vst3" VERBATIM)
  add_custom_target(${name}_resources DEPENDS ${outputs})
  add_dependencies(${name} ${name}_resources)
endfunction()
