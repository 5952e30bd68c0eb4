# Shared build helpers.

# Adds every immediate subdirectory of the current source directory that has a CMakeLists.txt, in name order,
# so a new module folder joins the build without editing its parent.
function(teko_add_subdirectories)
  file(GLOB _entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _entries)
  foreach(_entry IN LISTS _entries)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_entry} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_entry}/CMakeLists.txt)
      add_subdirectory(${_entry})
    endif()
  endforeach()
endfunction()

# teko_add_test(<name> SOURCES <files...> [LIBS <targets...>] [NO_MAIN] [LABELS <labels...>])
# One GoogleTest executable; every test case becomes its own ctest entry.
function(teko_add_test name)
  cmake_parse_arguments(ARG "NO_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The framework's archives are built in an older language mode and take the C++ library's string members from
  # the library; ours, in C++20, carry weak copies of them. The C++ library right after the framework resolves
  # those references there, so the linker pulls no module of ours for them (a loader pulled in before the
  # start-up tables, or a command before the registry, would not link).
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock stdc++ Threads::Threads)
  if(NOT ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(_properties TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND _properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${_properties})
endfunction()

# teko_add_benchmark(<name> SOURCES <files...> [LIBS <targets...>]): built with the tests, run by scripts/bench.sh.
function(teko_add_benchmark name)
  if(NOT TEKO_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY TEKO_BENCHMARKS ${name})
endfunction()
