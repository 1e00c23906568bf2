# Fails when groff has anything at all to say about the manual page.
execute_process(COMMAND ${GROFF} -k -ww -z -t -Tutf8 -man ${PAGE}
                RESULT_VARIABLE result ERROR_VARIABLE warnings OUTPUT_VARIABLE ignored)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} (status ${result}):\n${warnings}")
endif()
