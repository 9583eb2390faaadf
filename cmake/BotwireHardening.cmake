# The hardening flags Debian builds its packages with (stack protector,
# format checks, _FORTIFY_SOURCE, read-only relocations), taken from
# dpkg-buildflags so that they follow the distribution's defaults. The
# optimisation and debug flags stay the build type's, and the file prefix
# map is left out (it names the directory dpkg-buildflags ran in). All of
# Debian's hardening features are asked for (hardening=+all adds immediate
# binding, -z now) unless DEB_BUILD_MAINT_OPTIONS says otherwise. The
# sanitizer and fuzz builds keep their own flags: _FORTIFY_SOURCE's checked
# functions hide accesses from AddressSanitizer.
option(BOTWIRE_HARDENING "Build with the hardening flags of dpkg-buildflags, where it exists" ON)
if(NOT BOTWIRE_HARDENING OR NOT BOTWIRE_SANITIZE STREQUAL "" OR BOTWIRE_FUZZ)
  return()
endif()
find_program(BOTWIRE_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT BOTWIRE_DPKG_BUILDFLAGS)
  return()
endif()

if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(botwire_maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
else()
  set(botwire_maint_options "hardening=+all")
endif()

function(botwire_build_flags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env
                          "DEB_BUILD_MAINT_OPTIONS=${botwire_maint_options}"
                          ${BOTWIRE_DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^(-g[0-9]*|-O[0-9sgz]?|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
  # _FORTIFY_SOURCE needs optimisation; glibc warns about it without.
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    list(FILTER flags EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
  endif()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

botwire_build_flags(CPPFLAGS botwire_cppflags)
botwire_build_flags(CXXFLAGS botwire_cxxflags)
botwire_build_flags(LDFLAGS botwire_ldflags)
add_compile_options(${botwire_cppflags} ${botwire_cxxflags})
add_link_options(${botwire_ldflags})
message(STATUS "Hardening flags (dpkg-buildflags): ${botwire_cppflags} ${botwire_cxxflags} ${botwire_ldflags}")
