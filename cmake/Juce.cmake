# JUCE 7 built from Debian's module sources (juce-modules-source), without Projucer or juceaide.
#   tavrin_juce      : GUI modules for the plug-in and the updater (audio utilities for the
#                      waveform view's thumbnails; FLAC and Ogg Vorbis through the system codecs)
#   tavrin_juce_host : the same plus audio processors/devices/utils with VST3 hosting (test hosts only)
set(JUCE_MODULES_DIR "/usr/share/juce/modules" CACHE PATH "JUCE module sources")
if(NOT EXISTS ${JUCE_MODULES_DIR}/juce_core/juce_core.cpp)
  message(FATAL_ERROR "JUCE modules not found in ${JUCE_MODULES_DIR}: run tools/install-deps.sh")
endif()

find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED fontconfig)
pkg_check_modules(AUDIOCODECS REQUIRED flac vorbisfile vorbisenc vorbis ogg)

set(TAVRIN_JUCE_GUI_MODULES
  juce_core juce_events juce_data_structures juce_graphics
  juce_gui_basics juce_gui_extra juce_audio_basics juce_audio_formats
  juce_audio_processors juce_audio_devices juce_audio_utils)

# Definitions shared by every file that includes JUCE.
set(TAVRIN_JUCE_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_STANDALONE_APPLICATION=0
  JUCE_USE_FLAC=1
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_USE_OGGVORBIS=1
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_USE_WINDOWS_MEDIA_FORMAT=0
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_INCLUDE_PNGLIB_CODE=0
  JUCE_INCLUDE_JPEGLIB_CODE=0
  JUCE_JACK=0
  JUCE_ALSA=0
  JUCE_USE_XRANDR=1
  JUCE_USE_XINERAMA=1
  JUCE_USE_XSHM=1
  JUCE_USE_XRENDER=0
  JUCE_USE_XCURSOR=1
  JUCE_USE_FONTCONFIG=1
  JUCE_USE_FREETYPE=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  $<IF:$<CONFIG:Debug>,DEBUG=1,NDEBUG=1>
  $<IF:$<CONFIG:Debug>,_DEBUG=1,JUCE_NO_DEBUG=1>)

function(tavrin_juce_library name)
  cmake_parse_arguments(ARG "" "" "MODULES;DEFINITIONS" ${ARGN})
  set(srcs)
  set(defs ${TAVRIN_JUCE_DEFINITIONS} ${ARG_DEFINITIONS})
  foreach(m IN LISTS ARG_MODULES)
    list(APPEND srcs ${JUCE_MODULES_DIR}/${m}/${m}.cpp)
    list(APPEND defs JUCE_MODULE_AVAILABLE_${m}=1)
  endforeach()
  add_library(${name} STATIC ${srcs})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} SYSTEM PUBLIC
    ${JUCE_MODULES_DIR} ${FREETYPE_INCLUDE_DIRS} ${FONTCONFIG_INCLUDE_DIRS})
  target_compile_definitions(${name} PUBLIC ${defs})
  target_compile_options(${name} PRIVATE -w)
  target_link_libraries(${name} PUBLIC
    ${FREETYPE_LIBRARIES} ${FONTCONFIG_LIBRARIES} ${AUDIOCODECS_LINK_LIBRARIES} PNG::PNG JPEG::JPEG ZLIB::ZLIB
    ${CMAKE_DL_LIBS} rt Threads::Threads)
endfunction()

find_package(Threads REQUIRED)
tavrin_juce_library(tavrin_juce MODULES ${TAVRIN_JUCE_GUI_MODULES})
tavrin_juce_library(tavrin_juce_host
  MODULES ${TAVRIN_JUCE_GUI_MODULES}
  DEFINITIONS JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_VST=0 JUCE_PLUGINHOST_LADSPA=0 JUCE_PLUGINHOST_LV2=0
              JUCE_PLUGINHOST_ARA=0 JUCE_USE_CDREADER=0 JUCE_USE_CDBURNER=0)
target_include_directories(tavrin_juce_host SYSTEM PRIVATE
  ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
