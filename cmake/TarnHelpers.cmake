# Helpers shared by every folder of the build. Every library, test program
# and plug-in names its sources explicitly: a file that is added to or left
# out of a folder changes the build only through the folder's CMakeLists.txt.
#
# tarn_library(NAME <target> SOURCES <files...> [LINK <libs...>] [INCLUDE <dirs...>]
#              [OUTPUT_NAME <name>])
#   A shared library from the listed sources (relative to the calling folder),
#   linking LINK publicly; each INCLUDE folder is a public include root.
# tarn_tests(NAME <target> SOURCES <files...> LINK <libs...>)
#   One GoogleTest executable from the listed *_test.cc files, registered
#   with ctest; built into build/tests.

function(tarn_library)
  cmake_parse_arguments(A "" "NAME;OUTPUT_NAME" "SOURCES;LINK;INCLUDE" ${ARGN})
  if(NOT A_SOURCES)
    message(FATAL_ERROR "tarn_library(${A_NAME}): no SOURCES listed")
  endif()
  add_library(${A_NAME} SHARED ${A_SOURCES})
  if(A_OUTPUT_NAME)
    set_target_properties(${A_NAME} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  target_link_libraries(${A_NAME} PUBLIC ${A_LINK})
  foreach(_inc IN LISTS A_INCLUDE)
    target_include_directories(${A_NAME} PUBLIC $<BUILD_INTERFACE:${_inc}>
                                                $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  endforeach()
endfunction()

function(tarn_tests)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LINK" ${ARGN})
  if(NOT TARNDAQ_TESTS)
    return()
  endif()
  if(NOT A_SOURCES)
    message(FATAL_ERROR "tarn_tests(${A_NAME}): no SOURCES listed")
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LINK} GTest::gtest GTest::gtest_main)
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${A_NAME} PRIVATE
    TARN_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    TARN_LIB_DIR="${CMAKE_BINARY_DIR}/lib"
    TARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${A_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
    "TARN_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()

# tarn_export(<target> <export name>): installs the target and exports it as tarndaq::<export name>.
function(tarn_export target export_name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
  set_property(GLOBAL APPEND PROPERTY TARN_EXPORTED_TARGETS ${target})
endfunction()

# tarn_program(<target>): marks a program for installation.
function(tarn_program target)
  set_property(GLOBAL APPEND PROPERTY TARN_PROGRAMS ${target})
endfunction()

# tarn_plugin(NAME <libname> SOURCE <file> [LINK <libs...>] [NOINSTALL])
#   An art plug-in: the shared library lib<libname>.so in build/lib (a leading
#   "lib" in NAME is dropped: NAME tarndaq_ArtModules_TarnCompression_module
#   gives libtarndaq_ArtModules_TarnCompression_module.so), built from one
#   source file and linked with art and the given libraries. The target is
#   named <libname>. NOINSTALL: a test plug-in, not installed.
function(tarn_plugin)
  cmake_parse_arguments(A "NOINSTALL" "NAME;SOURCE" "LINK" ${ARGN})
  string(REGEX REPLACE "^lib" "" _name "${A_NAME}")
  add_library(${_name} MODULE ${A_SOURCE})
  target_link_libraries(${_name} PRIVATE art ${A_LINK})
  set_target_properties(${_name} PROPERTIES PREFIX "lib"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  if(NOT A_NOINSTALL)
    install(TARGETS ${_name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endfunction()
