# Helpers shared by every folder of the build.
#
# tarn_library(NAME <target> DIR <folder> [LINK <libs...>] [INCLUDE <dir>])
#   A shared library from every *.cc of <folder> that is neither a test (*_test.cc),
#   a program (listed in PROGRAMS) nor a plug-in (*_module.cc, *_service.cc, *_source.cc).
# tarn_tests(NAME <target> DIR <folder> LINK <libs...>)
#   One GoogleTest executable from every *_test.cc of <folder>, registered with ctest.

function(tarn_library)
  cmake_parse_arguments(A "" "NAME;DIR;OUTPUT_NAME" "LINK;INCLUDE;EXCLUDE" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${A_DIR}/*.cc)
  list(FILTER _srcs EXCLUDE REGEX "_test\\.cc$|_module\\.cc$|_service\\.cc$|_source\\.cc$|_fuzz\\.cc$")
  foreach(_ex IN LISTS A_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "/${_ex}$")
  endforeach()
  add_library(${A_NAME} SHARED ${_srcs})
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
  cmake_parse_arguments(A "" "NAME;DIR" "LINK;EXTRA" ${ARGN})
  if(NOT TARNDAQ_TESTS)
    return()
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${A_DIR}/*_test.cc)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${A_NAME} ${_srcs} ${A_EXTRA})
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
