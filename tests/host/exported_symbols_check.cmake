# The host library a plug-in module links exports no test control, and no plug-in module
# asks for one: test controls live in their own library, for tests and the host program.
# Run with -DNM=<nm> -DHOST_LIBRARY=<libbwhost.so> -DMODULES=<module,...>.
string(REPLACE "," ";" MODULES "${MODULES}")
# Fails with the lines of a file's dynamic symbols (nm_flag: which of them) that name a
# test control of the given kinds; else says it passed.
function(check_symbols file nm_flag pattern failure success)
  execute_process(COMMAND ${NM} -D -C ${nm_flag} ${file} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "FAIL: cannot read the symbols of ${file}")
  endif()
  string(REGEX MATCHALL "${pattern}" found "${symbols}")
  if(found)
    string(REPLACE ";" "\n" found "${found}")
    message(FATAL_ERROR "FAIL: ${file} ${failure}:\n${found}")
  endif()
  message(STATUS "PASS: ${file} ${success}")
endfunction()

check_symbols(${HOST_LIBRARY} --defined-only "[^\n]* [TDB] hosttest::[^\n]*" "exports test controls"
  "exports no test control")
foreach(module IN LISTS MODULES)
  check_symbols(${module} --undefined-only "[^\n]*hosttest::[^\n]*" "asks for test controls" "asks for no test control")
endforeach()
