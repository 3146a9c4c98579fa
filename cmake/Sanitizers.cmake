# Whole-build sanitizer switch: TAVRIN_SANITIZE=address (address+undefined) or thread.
if(TAVRIN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TAVRIN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TAVRIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TAVRIN_SANITIZE must be '', 'address' or 'thread'")
endif()

# Fuzz build (TAVRIN_FUZZ=ON, clang only): every library is built with coverage
# instrumentation and address+undefined, so that the libFuzzer targets in fuzz/ see
# into the code they call. Use a build tree of its own (tools/fuzz.sh uses build-fuzz).
if(TAVRIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TAVRIN_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(NOT TAVRIN_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TAVRIN_FUZZ brings its own sanitizers; leave TAVRIN_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
