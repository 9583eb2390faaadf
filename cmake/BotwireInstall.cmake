# Install rules: the programs with their manual pages, the libraries with
# their public headers, a CMake package (find_package(botwire CONFIG)) and
# pkg-config files. Two components: "runtime" (the programs) and "dev"
# (everything a C++ program of its own needs to use the libraries).
#
#   cmake --install build --prefix P
#
# Every path below is relative to the prefix given at install time, so
# that the same build installs under any prefix and packs with CPack. With
# CMAKE_INSTALL_PREFIX=/usr the libraries go to Debian's multiarch
# directory (lib/x86_64-linux-gnu), as GNUInstallDirs chooses.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/BotwireManPages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/BotwireHeaders.cmake)

set(BOTWIRE_VERSION ${PROJECT_VERSION})

# Programs, as TARGET|INSTALLED_NAME|HELP_OPTION|WHAT_IT_IS (the manual
# page's one-line description). The installed names are chosen not to clash
# with anything common on a user's PATH. A new program gets one entry here;
# the test engine is the tests' fixture and is not installed.
set(BOTWIRE_INSTALLED_PROGRAMS
  "botwire_driver|botwire|-h|drive a Go engine over GTP: self-play games or an SGF record's replay"
  "demo_engine|botwire-demo-engine|--help|a small Monte Carlo tree search Go engine speaking GTP"
  "botwire_match|botwire-match|-h|play a match between two GTP Go engines and rate them"
  "botwire_regress|botwire-regress|-h|run GTP regression suites (.tst files) against a Go engine"
)
foreach(entry ${BOTWIRE_INSTALLED_PROGRAMS})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 target)
  list(GET fields 1 installed)
  list(GET fields 2 help_option)
  list(GET fields 3 whatis)
  if(NOT TARGET ${target})
    continue()
  endif()
  # install(TARGETS) cannot rename, so the built file is installed as a
  # program; no rpath is involved (the programs link the static libraries).
  install(PROGRAMS $<TARGET_FILE:${target}>
          DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${installed}
          COMPONENT runtime)
  botwire_man_page(${target} ${installed} ${help_option} "${whatis}")
  list(APPEND botwire_installed_names ${installed})
endforeach()
# `cmake --install --strip` and CPack (CPACK_STRIP_FILES) strip what
# install(TARGETS) installs; the programs above get the same.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
    foreach(name ${botwire_installed_names})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
        --remove-section=.comment --remove-section=.note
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
set(botwire_libraries textutil stonerec botwire)
if(BOTWIRE_SHARED)
  list(TRANSFORM botwire_libraries APPEND _shared OUTPUT_VARIABLE botwire_installed_libraries)
else()
  set(botwire_installed_libraries ${botwire_libraries})
endif()
foreach(lib ${botwire_libraries})
  # The headers are read as C++20, as they are built here.
  target_compile_features(${lib} INTERFACE cxx_std_20)
endforeach()
foreach(lib ${botwire_installed_libraries})
  # <botwire/stonerec/sgfparser.h> from include/, and the previous form
  # "stonerec/sgfparser.h" from include/botwire/ for this release.
  target_include_directories(${lib} INTERFACE
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/botwire>)
endforeach()
install(TARGETS ${botwire_installed_libraries} EXPORT botwireTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# `cmake --install --strip` leaves static libraries as they are; here they
# lose their debug information and build notes, as Debian strips them.
if(NOT BOTWIRE_SHARED)
  foreach(lib ${botwire_installed_libraries})
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
          --remove-section=.comment --remove-section=.note --enable-deterministic-archives
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${lib}>\"
          RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR \"cannot strip $<TARGET_FILE_NAME:${lib}>\")
        endif()
      endif()" COMPONENT dev)
  endforeach()
endif()

# The CMake package: botwire::textutil, botwire::stonerec, botwire::botwire,
# each also a component of find_package(botwire COMPONENTS ...).
set(botwire_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/botwire)
install(EXPORT botwireTargets NAMESPACE botwire::
        DESTINATION ${botwire_cmake_dir} COMPONENT dev)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/botwireConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/botwireConfig.cmake
  INSTALL_DESTINATION ${botwire_cmake_dir})
# The minor version marks incompatible changes (as the SONAME does).
write_basic_package_version_file(
  ${CMAKE_BINARY_DIR}/cmake/botwireConfigVersion.cmake
  VERSION ${BOTWIRE_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/botwireConfig.cmake
              ${CMAKE_BINARY_DIR}/cmake/botwireConfigVersion.cmake
        DESTINATION ${botwire_cmake_dir} COMPONENT dev)

# pkg-config files, one per library. Static libraries need what they link
# on every link, so it is in Requires and Libs; shared ones carry it
# themselves, and it moves to Requires.private. The prefix is found from
# the file's own place, so that an installed tree (or an unpacked package)
# can be moved.
file(RELATIVE_PATH botwire_pc_up
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" botwire_pc_up "${botwire_pc_up}")
# The file of library `name` is `name`.pc and links -l`name`.
function(botwire_pkg_config name description requires)
  set(PC_NAME ${name})
  set(PC_DESCRIPTION "${description}")
  if(BOTWIRE_SHARED)
    set(PC_REQUIRES "")
    set(PC_REQUIRES_PRIVATE "${requires}")
  else()
    set(PC_REQUIRES "${requires}")
    set(PC_REQUIRES_PRIVATE "")
  endif()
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

