# Shared build settings and helpers.

function(bw_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wno-missing-field-initializers)
  if(BW_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Every tests/<area>/<name>_test.cpp of the calling folder goes into one test program
# <area>_tests, linked with LIBS; CTest still runs each test in a process of its own.
# A file named in SEPARATE (without .cpp) gets a program of its own, <area>_<name>,
# for tests that carry symbols the others must not see.
function(bw_add_tests_from_glob)
  cmake_parse_arguments(ARG "" "" "LIBS;DEPENDS;SEPARATE" ${ARGN})
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(shared_sources)
  set(programs)
  foreach(src IN LISTS test_sources)
    get_filename_component(name ${src} NAME_WE)
    if(name IN_LIST ARG_SEPARATE)
      set(exe ${area}_${name})
      add_executable(${exe} ${src})
      list(APPEND programs ${exe})
    else()
      list(APPEND shared_sources ${src})
    endif()
  endforeach()
  if(shared_sources)
    add_executable(${area}_tests ${shared_sources})
    list(APPEND programs ${area}_tests)
  endif()
  foreach(exe IN LISTS programs)
    bw_warnings(${exe})
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} bw_test_support GTest::gmock GTest::gtest_main)
    if(ARG_DEPENDS)
      add_dependencies(${exe} ${ARG_DEPENDS})
    endif()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${area} TIMEOUT 600)
  endforeach()
endfunction()
