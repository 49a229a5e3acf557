# Writes the names of the system calls that the compiler's headers define
# for a processor, one SYSCALL(NAME) a line, for needed_calls.cpp to name a
# call by its number:
#
#   cmake -DCXX=COMPILER -DOPTIONS=OPTION;... -DOUTPUT=FILE -P syscall-names.cmake
#
# OPTIONS are those that choose the processor (-m32, say).  The numbers are
# left to the compiler, since a header may define one call's number by
# another's macro.
execute_process(
    COMMAND ${CXX} ${OPTIONS} -dM -E -x c++ -include sys/syscall.h /dev/null
    OUTPUT_VARIABLE macros
    COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "#define __NR_[a-z0-9_]+ " defines "${macros}")
set(names "// Written by the build, from <sys/syscall.h>.\n")
foreach(define IN LISTS defines)
  string(REGEX REPLACE "#define __NR_([a-z0-9_]+) " "\\1" name "${define}")
  # The count of the calls, where a header defines it, is no call.
  if(NOT name STREQUAL "syscalls")
    string(APPEND names "SYSCALL(${name})\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${names}")
