# The Windows build (QUILLTAG_WINDOWS, set by cmake/mingw-x64.cmake and cmake/mingw-x86.cmake):
# platform/windows/ in place of platform/linux/, every program one static .exe.
#
# For now it builds the platform library and its unit tests. The door and the sysop's tool wait
# for the store, the tool and the drop files to be moved onto the platform's interfaces: they
# still call the POSIX system directly. The ncurses console and the tool's PNG preview
# (libansilove) have no Windows form yet.
if(NOT WIN32)
  message(FATAL_ERROR "QUILLTAG_WINDOWS needs a mingw-w64 toolchain: -DCMAKE_TOOLCHAIN_FILE="
                      "cmake/mingw-x64.cmake or cmake/mingw-x86.cmake")
endif()

# Windows 7 is the oldest system the door runs on; the wide (UTF-16) calls throughout.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601)
add_link_options(-static -static-libgcc -static-libstdc++)

# The platform files that still call POSIX directly (the store's file steps): the next round
# puts them on the platform's interfaces.
set(QUILLTAG_POSIX_ONLY_PLATFORM bounded_file.cpp diagnostic_file.cpp file_io.cpp kill_point.cpp
    kept_file_copy.cpp)
file(GLOB QUILLTAG_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
foreach(name ${QUILLTAG_POSIX_ONLY_PLATFORM})
  list(REMOVE_ITEM QUILLTAG_PLATFORM_SOURCES ${CMAKE_SOURCE_DIR}/platform/${name})
endforeach()
file(GLOB QUILLTAG_WINDOWS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/windows/*.cpp)
add_library(quilltag_platform STATIC ${QUILLTAG_PLATFORM_SOURCES} ${QUILLTAG_WINDOWS_SOURCES})
target_include_directories(quilltag_platform PUBLIC ${CMAKE_SOURCE_DIR}
                           ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(quilltag_platform PUBLIC ws2_32)
# CommandLineToArgvW, which the tests compare the command lines with.
set(QUILLTAG_WINDOWS_TEST_LIBRARIES shell32)

file(GLOB QUILLTAG_TESTING_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/testing/*.cpp)
add_library(quilltag_platform_testing STATIC ${QUILLTAG_TESTING_SOURCES})
target_link_libraries(quilltag_platform_testing PUBLIC quilltag_platform)

if(QUILLTAG_TESTS)
  # GoogleTest built from the sources Debian's googletest package installs: Debian has no mingw
  # build of it.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  # The same tests as on Linux for the interfaces and the OS-free platform code, and the tests of
  # the Windows side alone.
  file(GLOB QUILLTAG_OS_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/platform_os/*_test.cpp)
  set(QUILLTAG_SHARED_TESTS ansi_interpreter_test.cpp numeric_test.cpp telnet_filter_test.cpp
      utf8_link_test.cpp utf8_pieces_test.cpp)
  foreach(name ${QUILLTAG_SHARED_TESTS})
    list(APPEND QUILLTAG_OS_TESTS ${CMAKE_SOURCE_DIR}/tests/platform/${name})
  endforeach()
  add_executable(platform_os_tests ${QUILLTAG_OS_TESTS})
  target_link_libraries(platform_os_tests PRIVATE quilltag_platform_testing gtest gtest_main)
  add_executable(child_helper ${CMAKE_SOURCE_DIR}/tests/platform_os/child_helper.cpp)
  add_dependencies(platform_os_tests child_helper)

  file(GLOB QUILLTAG_WINDOWS_TESTS CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/tests/platform_windows/*_test.cpp)
  if(QUILLTAG_WINDOWS_TESTS)
    add_executable(platform_windows_tests ${QUILLTAG_WINDOWS_TESTS})
    target_link_libraries(platform_windows_tests PRIVATE quilltag_platform_testing gtest
                          gtest_main ${QUILLTAG_WINDOWS_TEST_LIBRARIES})
  endif()
endif()
