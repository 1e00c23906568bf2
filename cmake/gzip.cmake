# gzip -9n of INPUT into OUTPUT: no name or time in the header, so that every
# build makes the same bytes.
execute_process(COMMAND gzip -9nc INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip of ${INPUT} failed with ${result}")
endif()
