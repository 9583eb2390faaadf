# The public headers of the three libraries, as a user includes them:
#
#   #include <botwire/stonerec/sgfparser.h>     with -I PREFIX/include
#   #include <botwire/gtpcommand.h>
#   #include <botwire/stonerec.h>               (one umbrella per library)
#
# The repository keeps its own layout (base/, stonerec/, textutil/,
# botwire/ at the top, including each other as "stonerec/node.h" and
# "base/error.h"); the build writes the
# installed form into BUILD/include/botwire/ (BotwireHeader.cmake rewrites
# the includes) and the install step copies that tree. Only the headers
# listed here are public: process spawning, descriptor I/O, the task count,
# the RE2 wrapper, the SGF patterns and tokenizers and the test helpers stay
# inside the repository. A public header that includes a private one fails
# scripts/install_test.sh, which compiles every installed header on its own.
#
# The older form, "stonerec/sgfparser.h" and "botwire/gtpcommand.h" with
# -I PREFIX/include/botwire, keeps working for this release: stonerec/ and
# textutil/ sit there already, and include/botwire/botwire/ holds one
# forwarding header for each public header.
set(botwire_public_textutil
  base/error.h base/mutex.h base/thread_annotations.h textutil/number.h textutil/quote.h textutil/strings.h textutil/unicode.h
  textutil/utf8.h)
set(botwire_public_stonerec
  stonerec/constants.h stonerec/kifu.h stonerec/node.h
  stonerec/parse_lz_output.h stonerec/postion.h stonerec/sgf_token.h
  stonerec/sgfparser.h stonerec/sgfwriter.h stonerec/util.h)
# Public headers still being written on other branches, listed as they land.
foreach(header stonerec/board.h stonerec/analysis_form.h)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${header})
    list(APPEND botwire_public_stonerec ${header})
  endif()
endforeach()
set(botwire_public_botwire
  botwire/gtpcommand.h botwire/gtpsession.h botwire/session_options.h
  botwire/gtpcommand/chunked_text.h
  botwire/gtpcommand/client_options.h botwire/gtpcommand/cmdclient.h
  botwire/gtpcommand/command_interface.h
  botwire/gtpcommand/link_target.h
  botwire/gtpcommand/error.h botwire/gtpcommand/result.h)

set(botwire_include_dir ${PROJECT_BINARY_DIR}/include)
set(botwire_compat_dir ${PROJECT_BINARY_DIR}/include-compat)
set(botwire_header_outputs)

# `rel` is a header's path under include/botwire/.
function(botwire_compat_header rel)
  string(REGEX MATCHALL "/" slashes "${rel}")
  list(LENGTH slashes depth)
  string(REPEAT "../" ${depth} up)
  string(MAKE_C_IDENTIFIER "BOTWIRE_COMPAT_${rel}" guard)
  string(TOUPPER "${guard}" guard)
  file(CONFIGURE OUTPUT ${botwire_compat_dir}/${rel} CONTENT
"// The include path of the previous release, kept for this one: write
// #include <botwire/${rel}> with -I PREFIX/include instead.
#ifndef ${guard}_
#define ${guard}_
#include \"../${up}${rel}\"
#endif  // ${guard}_
")
  get_filename_component(dir ${rel} DIRECTORY)
  install(FILES ${botwire_compat_dir}/${rel}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/botwire/botwire/${dir} COMPONENT dev)
endfunction()

foreach(lib textutil stonerec botwire)
  set(umbrella_includes "")
  foreach(src ${botwire_public_${lib}})
    string(REGEX REPLACE "^botwire/" "" rel ${src})
    set(out ${botwire_include_dir}/botwire/${rel})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${src} -DOUT=${out}
              -P ${CMAKE_CURRENT_LIST_DIR}/BotwireHeader.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${src} ${CMAKE_CURRENT_LIST_DIR}/BotwireHeader.cmake
      COMMENT "Public header botwire/${rel}" VERBATIM)
    list(APPEND botwire_header_outputs ${out})
    get_filename_component(dir ${rel} DIRECTORY)
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/botwire/${dir} COMPONENT dev)
    string(APPEND umbrella_includes "#include <botwire/${rel}>\n")
    botwire_compat_header(${rel})
  endforeach()

  # The umbrella: every public header of the library.
  string(TOUPPER "BOTWIRE_${lib}_H_" guard)
  file(CONFIGURE OUTPUT ${botwire_include_dir}/botwire/${lib}.h CONTENT
"// Every public header of the ${lib} library.
#ifndef ${guard}
#define ${guard}

${umbrella_includes}
#endif  // ${guard}
")
  install(FILES ${botwire_include_dir}/botwire/${lib}.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/botwire COMPONENT dev)
  botwire_compat_header(${lib}.h)
endforeach()
add_custom_target(botwire_public_headers ALL DEPENDS ${botwire_header_outputs})
