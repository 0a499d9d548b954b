# Run by cpack on the files it has staged for the package: the programs
# stripped as Debian strips the programs of its packages (dh_strip): of
# their debug information and symbols, and of the .comment and .note
# sections that only name the tools they were built with.
file(GLOB programs ${CPACK_TEMPORARY_DIRECTORY}/usr/bin/* ${CPACK_TEMPORARY_DIRECTORY}/usr/libexec/korvex/*)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_KORVEX_STRIP} --remove-section=.comment --remove-section=.note ${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
