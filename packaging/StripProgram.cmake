# Run by CPack on the staged files before it packs them: refuses a sanitizer's build, and strips
# the program as Debian's own packaging does, the symbols and the compiler's notes both.
if(CPACK_QUILTMARK_SANITIZE)
  message(FATAL_ERROR "this build folder is built with the sanitizers; package a build without QUILTMARK_SANITIZE")
endif()
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
if(NOT programs)
  message(FATAL_ERROR "no program staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_QUILTMARK_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip ${program}")
  endif()
endforeach()
