# Shared build helpers.

set(MORVANTIX_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")

macro(morvantix_add_googletest)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${MORVANTIX_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endmacro()

# A compiler cache, where one is installed, shares objects between build trees and work trees
# (paths are hashed relative to the source root).
find_program(MORVANTIX_CCACHE ccache)
if(MORVANTIX_CCACHE)
  foreach(lang C CXX)
    set(CMAKE_${lang}_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${MORVANTIX_CCACHE})
  endforeach()
endif()

if(MORVANTIX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
elseif(MORVANTIX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
else()
  add_compile_options(-Wall -Wextra)
endif()

# morvantix_test(NAME SOURCES a.cpp ... [LIBS x y] [LOCKS lock ...] [TIMEOUT s])
# One GoogleTest program, registered as one CTest test. Under the cross build CTest runs it
# through the Wine wrapper (CMAKE_CROSSCOMPILING_EMULATOR). LOCKS names machine-wide state the
# test shares with others, so that ctest -j never overlaps them: `registry` (COM registration,
# device names), `virtual_hid` (the prefix-wide virtual HID directory and its device notices: a
# process that publishes or watches virtual devices was seen to stall at exit for minutes while
# another such process ran beside it).
function(morvantix_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LOCKS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
endfunction()
