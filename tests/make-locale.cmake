# Makes the locale of the tests:
#
#   cmake -DLOCALEDEF=PATH -DSOURCE=FILE -DCHARMAP=FILE -DOUTPUT=DIR
#       -DBYTE_ORDER=big|little -P make-locale.cmake
#
# The C library reads a locale's files in its own byte order only, and
# localedef writes this machine's unless told: BYTE_ORDER is the order of
# the programs under test, s390x's big-endian one say.
#
# The source defines only what the tests need, and localedef warns of each
# category that it leaves to the C locale's values: -c makes the locale all
# the same, and localedef then exits 1, or 4 on an error.
file(REMOVE_RECURSE ${OUTPUT})
get_filename_component(parent ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${parent})
execute_process(
    COMMAND ${LOCALEDEF} -c --${BYTE_ORDER}-endian -i ${SOURCE} -f ${CHARMAP} ${OUTPUT}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(status GREATER 1 OR NOT EXISTS ${OUTPUT}/LC_NUMERIC)
  message(FATAL_ERROR "localedef failed (${status}):\n${output}")
endif()
