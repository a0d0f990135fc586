# Runs zindle-replay on FILE and passes when it refuses with status 2 and says which line is wrong.
execute_process(COMMAND ${PROGRAM} ${FILE} RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_QUIET)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "status ${status}, not 2, for ${FILE}: ${said}")
endif()
if(NOT said MATCHES "line [0-9]+")
  message(FATAL_ERROR "no line named for ${FILE}: ${said}")
endif()
