# Writes OUT, a header naming the commit of the source tree SRC, rewritten
# only when the commit changed (so that the tool relinks only then).
execute_process(COMMAND git -C ${SRC} rev-parse HEAD
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR NOT commit)
  set(commit unknown)
endif()
execute_process(COMMAND git -C ${SRC} status --porcelain --untracked-files=no
  OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(changes AND NOT commit STREQUAL unknown)
  set(commit "${commit}-modified")
endif()
set(text "#define CELLSIM_STUDY_COMMIT \"${commit}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
