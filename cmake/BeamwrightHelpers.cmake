# Shared build settings and helpers.

function(bw_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wno-missing-field-initializers)
  if(BW_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Every tests/<area>/<name>_test.cpp of the calling folder becomes one test
# program <area>_<name>_test, linked with LIBS and run through CTest.
function(bw_add_tests_from_glob)
  cmake_parse_arguments(ARG "" "" "LIBS;DEPENDS" ${ARGN})
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src IN LISTS test_sources)
    get_filename_component(name ${src} NAME_WE)
    set(exe ${area}_${name})
    add_executable(${exe} ${src})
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
