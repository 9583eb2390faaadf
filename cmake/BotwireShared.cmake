# Shared libraries, with -DBOTWIRE_SHARED=ON: libbotwire-textutil.so,
# libbotwire-stonerec.so and libbotwire.so, made from the same objects as
# the static libraries (which are position-independent code, so that a
# Python extension or a plugin can link those too). The project's own
# programs and tests always link the static libraries, which hold the
# internal pieces they use; the shared ones are for other programs.
#
# Each carries a SONAME of the major and minor version
# (libbotwire-stonerec.so.0.1), as the CMake package's version file takes
# the minor version to mark incompatible changes, and exports only the
# public API: its version script (cmake/NAME.map) makes every other symbol
# local. The Debian packages stay static.
option(BOTWIRE_SHARED "Build and install shared libraries instead of static ones" OFF)
set(botwire_soversion ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})

if(BOTWIRE_SHARED)
  # `deps` are the libraries this one links privately: its public headers
  # include none of theirs.
  function(botwire_shared_library lib output map)
    add_library(${lib}_shared SHARED $<TARGET_OBJECTS:${lib}>)
    target_link_libraries(${lib}_shared PRIVATE ${ARGN})
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${map})
    set_target_properties(${lib}_shared PROPERTIES
      OUTPUT_NAME ${output} EXPORT_NAME ${lib}
      VERSION ${PROJECT_VERSION} SOVERSION ${botwire_soversion}
      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib
      LINK_DEPENDS ${script})
    target_link_options(${lib}_shared PRIVATE
      -Wl,--version-script=${script} -Wl,--no-undefined)
    target_compile_features(${lib}_shared INTERFACE cxx_std_20)
  endfunction()
  botwire_shared_library(textutil botwire-textutil textutil.map
    PkgConfig::UTF8PROC PkgConfig::RE2)
  botwire_shared_library(stonerec botwire-stonerec stonerec.map
    textutil_shared PkgConfig::RE2)
  botwire_shared_library(botwire botwire botwire.map
    textutil_shared PkgConfig::RE2 Threads::Threads)
  # libbotwire.so holds its own hidden copy of the base helpers it uses.
  target_sources(botwire_shared PRIVATE $<TARGET_OBJECTS:botwire-base>)
  # The headers use std::thread and std::mutex.
  target_link_libraries(botwire_shared INTERFACE Threads::Threads)
endif()
