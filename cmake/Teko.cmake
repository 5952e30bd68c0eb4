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

# teko_see_module_inside(<target> [<test folder>]): a test sees the inside of the module its folder (by default the
# current one) mirrors: tests/<path> tests the module at <path> or the nearest module folder above it; no other
# test does. Quoted includes only, so that a header of the module never shadows a system header.
function(teko_see_module_inside target)
  set(_tests_folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 1)
    set(_tests_folder ${ARGV1})
  endif()
  file(RELATIVE_PATH _mirror ${PROJECT_SOURCE_DIR}/tests ${_tests_folder})
  set(_folder ${PROJECT_SOURCE_DIR}/${_mirror})
  while(NOT _mirror STREQUAL "" AND NOT _mirror STREQUAL ".")
    if(EXISTS ${_folder}/CMakeLists.txt)
      target_compile_options(${target} PRIVATE "-iquote${_folder}")
      return()
    endif()
    get_filename_component(_mirror ${_mirror} DIRECTORY)
    set(_folder ${PROJECT_SOURCE_DIR}/${_mirror})
  endwhile()
endfunction()

# teko_add_test(<name> SOURCES <files...> [LIBS <targets...>] [NO_MAIN] [SYSTEM] [LABELS <labels...>])
# One GoogleTest executable; every test case becomes its own ctest entry. Cases are labelled `unit`, or `system`
# with SYSTEM (the simulator program, the whole start-up), so `ctest -L unit` runs the fast half.
function(teko_add_test name)
  cmake_parse_arguments(ARG "NO_MAIN;SYSTEM" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  teko_see_module_inside(${name})
  # The framework's archives are built in an older language mode and take the C++ library's string members from
  # the library; ours, in C++20, carry weak copies of them. The C++ library right after the framework resolves
  # those references there, so the linker pulls no module of ours for them (a loader pulled in before the
  # start-up tables, or a command before the registry, would not link).
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock stdc++ Threads::Threads)
  if(NOT ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE teko_test_main)
  endif()
  set(_properties TIMEOUT 300)
  if(ARG_SYSTEM)
    list(APPEND ARG_LABELS system)
  else()
    list(APPEND ARG_LABELS unit)
  endif()
  list(APPEND _properties LABELS "${ARG_LABELS}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${_properties})
endfunction()

# teko_add_benchmark(<name> SOURCES <files...> [LIBS <targets...>]): built with the tests, run by scripts/bench.sh.
function(teko_add_benchmark name)
  if(NOT TEKO_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  teko_see_module_inside(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY TEKO_BENCHMARKS ${name})
endfunction()

# teko_body(<function> <targets...>): the targets that hold the body <function> of a start-up table row. A row
# marked built in firmware/tables/applications.tbl links them into the tables without a hand-written line.
function(teko_body function)
  set_property(GLOBAL PROPERTY TEKO_BODY_${function} ${ARGN})
endfunction()

# The C library's standard I/O that the firmware's replaces: wrapped at link time for every program on the core
# runtime (the replacements forward to the C library off firmware threads), each replacement required so that it
# is linked even when only a later library calls it.
set(TEKO_STDIO_WRAPPED printf vprintf sprintf vsprintf snprintf vsnprintf puts putchar putc fflush fgetc getc getchar
    __assert_fail)
# What must win over the kernel's weak defaults in every program on the core: its assertion, the board's
# context-switch and idle hooks.
set(TEKO_REQUIRED_SYMBOLS vPortAssertFailed vPortStackGuardHook vPortSuppressTicksAndSleep)

# teko_link_options(<target> <PRIVATE|INTERFACE> [IDLE_MEMORY] [TIMER_MEMORY]): the --wrap and --undefined options
# of a firmware image or a test. The core carries the common ones as INTERFACE, so linking it is enough for them.
# IDLE_MEMORY and TIMER_MEMORY take the kernel's own threads' memory from the first library in the link that
# provides it (the core's memory pool, the test harness) instead of the kernel's defaults.
function(teko_link_options target scope)
  cmake_parse_arguments(ARG "IDLE_MEMORY;TIMER_MEMORY;COMMON" "" "" ${ARGN})
  if(ARG_COMMON)
    foreach(_symbol IN LISTS TEKO_STDIO_WRAPPED)
      target_link_options(${target} ${scope} "LINKER:--wrap=${_symbol}" "LINKER:--undefined=__wrap_${_symbol}")
    endforeach()
    foreach(_symbol IN LISTS TEKO_REQUIRED_SYMBOLS)
      target_link_options(${target} ${scope} "LINKER:--undefined=${_symbol}")
    endforeach()
  endif()
  if(ARG_IDLE_MEMORY)
    target_link_options(${target} ${scope} "LINKER:--undefined=vApplicationGetIdleTaskMemory")
  endif()
  if(ARG_TIMER_MEMORY)
    target_link_options(${target} ${scope} "LINKER:--undefined=vApplicationGetTimerTaskMemory")
  endif()
endfunction()
