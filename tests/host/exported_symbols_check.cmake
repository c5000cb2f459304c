# The host library a plug-in module links exports no test control, and no plug-in module
# asks for one: test controls live in their own library, for tests and the host program.
# Run with -DNM=<nm> -DHOST_LIBRARY=<libbwhost.so> -DMODULES=<module,...>.
string(REPLACE "," ";" MODULES "${MODULES}")
execute_process(COMMAND ${NM} -D -C --defined-only ${HOST_LIBRARY}
  OUTPUT_VARIABLE defined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "FAIL: cannot read the symbols of ${HOST_LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]* [TDB] hosttest::[^\n]*" exported "${defined}")
if(exported)
  string(REPLACE ";" "\n" exported "${exported}")
  message(FATAL_ERROR "FAIL: ${HOST_LIBRARY} exports test controls:\n${exported}")
endif()
message(STATUS "PASS: ${HOST_LIBRARY} exports no test control")
foreach(module IN LISTS MODULES)
  execute_process(COMMAND ${NM} -D -C --undefined-only ${module}
    OUTPUT_VARIABLE wanted RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "FAIL: cannot read the symbols of ${module}")
  endif()
  string(REGEX MATCHALL "[^\n]*hosttest::[^\n]*" asked "${wanted}")
  if(asked)
    string(REPLACE ";" "\n" asked "${asked}")
    message(FATAL_ERROR "FAIL: ${module} asks for test controls:\n${asked}")
  endif()
  message(STATUS "PASS: ${module} asks for no test control")
endforeach()
