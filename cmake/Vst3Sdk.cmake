# The VST3 SDK interfaces shipped inside Debian's JUCE package, as one static PIC library.
set(VST3_SDK_DIR "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK" CACHE PATH "VST3 SDK")
file(GLOB_RECURSE TAVRIN_VST3_SDK_SOURCES CONFIGURE_DEPENDS
  ${VST3_SDK_DIR}/pluginterfaces/*.cpp
  ${VST3_SDK_DIR}/base/*.cpp
  ${VST3_SDK_DIR}/public.sdk/*.cpp)
add_library(tavrin_vst3sdk STATIC ${TAVRIN_VST3_SDK_SOURCES})
set_target_properties(tavrin_vst3sdk PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(tavrin_vst3sdk SYSTEM PUBLIC ${VST3_SDK_DIR})
target_compile_definitions(tavrin_vst3sdk PUBLIC $<IF:$<CONFIG:Debug>,DEVELOPMENT=1,RELEASE=1>)
target_compile_options(tavrin_vst3sdk PRIVATE -w)
target_link_libraries(tavrin_vst3sdk PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
