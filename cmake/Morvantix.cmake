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

# The 32-bit Windows build (win32) builds every deliverable but only the Windows tests marked
# BOTH_BITNESSES, those of what can differ between 32 and 64 bits (COM calling conventions and
# type libraries, registry views, what a 32-bit process shares with a 64-bit one): a 32-bit
# program starts slowly under emulation here, and the portable core has a 32-bit run of its own
# (native32). Its time-outs are scaled for the emulation.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(MORVANTIX_WINDOWS_32 ON)
  set(MORVANTIX_TIMEOUT_FACTOR 4)
  # The 64-bit build tree beside this one: its virtual scanner and 64-bit programs, which the
  # 32-bit tests use.
  set(MORVANTIX_WIN64_BIN "${CMAKE_BINARY_DIR}/../win64/bin" CACHE PATH "The 64-bit build's bin/, for the 32-bit tests")
else()
  set(MORVANTIX_WINDOWS_32 OFF)
  set(MORVANTIX_TIMEOUT_FACTOR 1)
endif()

# morvantix_test(NAME SOURCES a.cpp ... [LIBS x y] [LOCKS lock ...] [TIMEOUT s] [BOTH_BITNESSES])
# One GoogleTest program, registered as one CTest test. Under the cross build CTest runs it
# through the Wine wrapper (CMAKE_CROSSCOMPILING_EMULATOR). LOCKS names machine-wide state the
# test shares with others, so that ctest -j never overlaps them: `registry` (COM registration,
# device names), `virtual_hid` (the prefix-wide virtual HID directory and its device notices: a
# process that publishes or watches virtual devices was seen to stall at exit for minutes while
# another such process ran beside it).
function(morvantix_test name)
  cmake_parse_arguments(T "BOTH_BITNESSES" "TIMEOUT" "SOURCES;LIBS;LOCKS" ${ARGN})
  if(MORVANTIX_WINDOWS_32 AND NOT T_BOTH_BITNESSES)
    # Defined, so that what a CMakeLists.txt adds to it still applies, but neither built nor run.
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${MORVANTIX_TIMEOUT_FACTOR}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
endfunction()
