# One manual page per installed program, made at build time by help2man
# from the program's own usage listing, so that the page cannot drift from
# it. help2man runs each program by its installed name from PATH (a
# directory of links in BUILD/man/bin), so the page shows that name and
# not the build tree's path. The driver writes its usage on standard error
# with status 2 and has no version option; the version comes from
# project(VERSION) instead of a --version run. The usage listings hold
# UTF-8 text, so help2man runs in a UTF-8 locale (--locale).
#
# botwire_man_page(TARGET INSTALLED_NAME HELP_OPTION WHATIS)
find_program(BOTWIRE_HELP2MAN help2man)
find_program(BOTWIRE_GZIP gzip)
if(NOT BOTWIRE_HELP2MAN OR NOT BOTWIRE_GZIP)
  message(STATUS "help2man or gzip not found: no manual pages (Debian: help2man)")
endif()
set(botwire_man_dir ${PROJECT_BINARY_DIR}/man)

function(botwire_man_page target name help_option whatis)
  if(NOT BOTWIRE_HELP2MAN OR NOT BOTWIRE_GZIP)
    return()
  endif()
  set(page ${botwire_man_dir}/${name}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${botwire_man_dir}/bin
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${target}>
            ${botwire_man_dir}/bin/${name}
    COMMAND ${CMAKE_COMMAND} -E env PATH=${botwire_man_dir}/bin:/usr/bin:/bin
            ${BOTWIRE_HELP2MAN} --locale=C.UTF-8 --no-discard-stderr --help-option=${help_option}
            --version-string=${PROJECT_VERSION} --no-info --name=${whatis}
            --output=${page} ${name}
    COMMAND ${BOTWIRE_GZIP} -9nf ${page}
    DEPENDS ${target}
    COMMENT "Manual page ${name}(1)" VERBATIM)
  add_custom_target(man_${target} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endfunction()
