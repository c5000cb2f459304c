# The host library a plug-in module links exports no test control, and no plug-in module
# asks for one: test controls live in their own library, for tests and the host program.
# Nor does it export its own workings: what it defines and exports belongs to the SDK
# interface (cinema::, maxon::) or to the host's side of the test controls.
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

# Symbols the library defines in its own code (not weak copies of templates and inline
# functions every user makes for itself), each outside the SDK and the test controls' side.
execute_process(COMMAND ${NM} -D -C --defined-only ${HOST_LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "FAIL: cannot read the symbols of ${HOST_LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]* [TDBR] [^\n]*" strong "${symbols}")
set(internal)
foreach(line IN LISTS strong)
  # An SDK class's type information and virtual table go with it (clang marks them strong).
  # The display list's readers are the host's side of the test controls that hand it out.
  if(NOT line MATCHES " [TDBR] ((typeinfo|typeinfo name|vtable|VTT) for )?(cinema::|maxon::|host(jobs|config|events|console|prefs|vfs|render|doc|draw|reg)::|hostdetail::DisplayList::)")
    list(APPEND internal "${line}")
  endif()
endforeach()
# Named workings of the host that no one outside it calls, whatever their namespace.
string(REGEX MATCHALL "[^\n]* (hostdraw::Raster::|cinema::hostgui::SelectFont\\(|hostimg::|hostfont::)[^\n]*"
  named "${symbols}")
list(APPEND internal ${named})
if(internal)
  list(LENGTH internal count)
  string(REPLACE ";" "\n" internal "${internal}")
  message(FATAL_ERROR "FAIL: ${HOST_LIBRARY} exports ${count} symbol(s) of its own workings:\n${internal}")
endif()
message(STATUS "PASS: ${HOST_LIBRARY} exports none of its own workings")
