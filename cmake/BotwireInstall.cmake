# Install rules: the programs, the static libraries with their public
# headers, a CMake package (find_package(botwire CONFIG)) and pkg-config
# files. Two components: "runtime" (the programs) and "dev" (everything a
# C++ program of its own needs to use the libraries).
#
#   cmake --install build --prefix P
#
# Every path below is relative to the prefix given at install time, so
# that the same build installs under any prefix and packs with CPack.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BOTWIRE_VERSION ${PROJECT_VERSION})

# Programs, as TARGET=INSTALLED_NAME. The installed names are chosen not to
# clash with anything common on a user's PATH. A new program gets one entry
# here; the test engine is the tests' fixture and is not installed.
set(BOTWIRE_INSTALLED_PROGRAMS
  botwire_driver=botwire
  demo_engine=botwire-demo-engine
  botwire_match=botwire-match
)
foreach(entry ${BOTWIRE_INSTALLED_PROGRAMS})
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 target)
  list(GET pair 1 installed)
  if(NOT TARGET ${target})
    continue()
  endif()
  # install(TARGETS) cannot rename, so the built file is installed as a
  # program; no rpath is involved (the project's own libraries are static).
  install(PROGRAMS $<TARGET_FILE:${target}>
          DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${installed}
          COMPONENT runtime)
  list(APPEND botwire_installed_names ${installed})
endforeach()
# `cmake --install --strip` and CPack (CPACK_STRIP_FILES) strip what
# install(TARGETS) installs; the programs above get the same.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
    foreach(name ${botwire_installed_names})
      execute_process(COMMAND \"${CMAKE_STRIP}\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${name}\"
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"cannot strip \${name}\")
      endif()
    endforeach()
  endif()" COMPONENT runtime)

# Libraries. Installed under names of the project's own, so that a generic
# libtextutil.a never lands beside a user's other libraries.
set_target_properties(textutil PROPERTIES OUTPUT_NAME botwire-textutil)
set_target_properties(stonerec PROPERTIES OUTPUT_NAME botwire-stonerec)
foreach(lib textutil stonerec botwire)
  # The headers are read as C++20, as they are built here.
  target_compile_features(${lib} INTERFACE cxx_std_20)
endforeach()
install(TARGETS textutil stonerec botwire EXPORT botwireTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/botwire)

# Public headers keep their repository paths under include/botwire/, so
# that "stonerec/sgfparser.h" and "botwire/gtpcommand.h" read the same
# inside and outside the repository. Only the libraries' own directories
# are listed (the driver in botwire/example/ and the other programs are not
# libraries), and headers that only tests and fuzzers use stay out. New
# headers in these directories are picked up at the next build.
foreach(dir textutil stonerec botwire botwire/gtpcommand)
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  list(FILTER headers EXCLUDE REGEX "/(test_support|[a-z0-9_]+_reference)\\.h$")
  install(FILES ${headers}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/botwire/${dir}
          COMPONENT dev)
endforeach()

# The CMake package: botwire::textutil, botwire::stonerec, botwire::botwire.
set(botwire_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/botwire)
install(EXPORT botwireTargets NAMESPACE botwire::
        DESTINATION ${botwire_cmake_dir} COMPONENT dev)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/botwireConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/botwireConfig.cmake
  INSTALL_DESTINATION ${botwire_cmake_dir})
write_basic_package_version_file(
  ${CMAKE_BINARY_DIR}/cmake/botwireConfigVersion.cmake
  VERSION ${BOTWIRE_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/botwireConfig.cmake
              ${CMAKE_BINARY_DIR}/cmake/botwireConfigVersion.cmake
        DESTINATION ${botwire_cmake_dir} COMPONENT dev)

# pkg-config files, one per library. The libraries are static, so what
# they link is in Requires and Libs, not in the .private fields: a plain
# `pkg-config --libs` must give everything the linker needs. The prefix is
# found from the file's own place, so that an installed tree (or an
# unpacked package) can be moved.
file(RELATIVE_PATH botwire_pc_up
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" botwire_pc_up "${botwire_pc_up}")
# The file of library `name` is `name`.pc and links -l`name`.
function(botwire_pkg_config name description requires)
  set(PC_NAME ${name})
  set(PC_DESCRIPTION "${description}")
  set(PC_REQUIRES "${requires}")
  set(PC_UP ${botwire_pc_up})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/botwire.pc.in
                 ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endfunction()
botwire_pkg_config(botwire-textutil
  "botwire text helpers: UTF-8, Unicode white space and case, numbers"
  "re2 libutf8proc")
botwire_pkg_config(botwire-stonerec
  "botwire board records: coordinates, game records, SGF and analysis readers"
  "botwire-textutil re2 libutf8proc")
botwire_pkg_config(botwire
  "botwire engine link: a GTP engine child process and its command exchange"
  "botwire-textutil re2 libutf8proc")
