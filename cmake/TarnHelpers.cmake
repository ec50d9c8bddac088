# Helpers shared by every folder of the build. Every library, test program
# and plug-in names its sources explicitly: a file that is added to or left
# out of a folder changes the build only through the folder's CMakeLists.txt.
#
# Every library (tarn_library, tarn_export) and plug-in (tarn_plugin) is
# installed unless it says NOINSTALL, every program marked by tarn_program,
# each with its RUNPATH (cmake/TarnInstall.cmake does it once all targets
# exist), in this layout below the prefix:
#   bin/                          programs (tarn_program) and the user scripts
#   lib/                          tarndaq's own libraries (tarn_library outside platform/)
#   lib/tarndaq/                  the platform layers' libraries (tarn_library in platform/),
#                                 kept apart: their names are the real packages' names
#   lib/tarndaq/plugins/          plug-ins, capability maps and dictionaries (found by art)
#   include/                      tarndaq's public headers (HEADERS of tarn_library)
#   include/tarndaq-platform/     the platform layers' headers
#   share/tarndaq/                job files, web assets, SQL files, scripts
#   lib/cmake/tarndaq/            the CMake package (find_package(tarndaq))
#   lib/python3/dist-packages/    Python modules (TARNDAQ_INSTALL_PYTHONDIR)
# Each installed binary gets a RUNPATH relative to its own folder ($ORIGIN),
# so that the tree can be moved and packaged. Every installed library is in
# the CMake package as tarndaq::<name>, so a library made with add_library
# that an installed one links needs tarn_export (CMake refuses the package
# otherwise, naming both).
set(TARNDAQ_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tarndaq)
set(TARNDAQ_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/tarndaq/plugins)
set(TARNDAQ_INSTALL_PLATFORM_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tarndaq-platform)
set(TARNDAQ_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tarndaq)
set(TARNDAQ_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarndaq)
set(TARNDAQ_INSTALL_PYTHONDIR lib/python3/dist-packages)

# tarn_install_rpath(<target> <install folder>)
#   Sets the installed RUNPATH of a target that is installed into <install
#   folder> (relative to the prefix): the library folders above, each relative
#   to $ORIGIN. The helpers call it for their targets; a rule installing a
#   binary elsewhere (a Python extension module, say) calls it itself.
function(tarn_install_rpath target destination)
  set(_rpath)
  foreach(_dir ${CMAKE_INSTALL_LIBDIR} ${TARNDAQ_INSTALL_PRIVATE_LIBDIR} ${TARNDAQ_INSTALL_PLUGINDIR})
    file(RELATIVE_PATH _rel /prefix/${destination} /prefix/${_dir})
    if(_rel STREQUAL "")
      list(APPEND _rpath "$ORIGIN")
    else()
      list(APPEND _rpath "$ORIGIN/${_rel}")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${_rpath}")
endfunction()

# True (in <out>) when the source folder <dir> is one of the platform layers'.
function(_tarn_in_platform out dir)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/platform ${dir})
  if(_rel MATCHES "^\\.\\.")
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# tarn_library(NAME <target> SOURCES <files...> [LINK <libs...>] [INCLUDE <dirs...>]
#              [OUTPUT_NAME <name>] [HEADERS <files...>] [NOINSTALL])
#   A shared library from the listed sources (relative to the calling folder),
#   linking LINK publicly; each INCLUDE folder is a public include root.
#   Installed and exported as tarndaq::<NAME without "tarndaq_"> (tarn_export
#   gives another name): into lib/, or lib/tarndaq/ for a platform layer.
#   HEADERS: the public headers, installed below include/ (include/tarndaq-platform/
#   for a platform layer) at their path from the first INCLUDE root; headers
#   not listed are not installed. NOINSTALL: a library for the tests only.
function(tarn_library)
  cmake_parse_arguments(A "NOINSTALL" "NAME;OUTPUT_NAME" "SOURCES;LINK;INCLUDE;HEADERS" ${ARGN})
  if(NOT A_SOURCES)
    message(FATAL_ERROR "tarn_library(${A_NAME}): no SOURCES listed")
  endif()
  add_library(${A_NAME} SHARED ${A_SOURCES})
  if(A_OUTPUT_NAME)
    set_target_properties(${A_NAME} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  target_link_libraries(${A_NAME} PUBLIC ${A_LINK})
  _tarn_in_platform(_platform ${CMAKE_CURRENT_SOURCE_DIR})
  if(_platform)
    set(_incdir ${TARNDAQ_INSTALL_PLATFORM_INCLUDEDIR})
  else()
    set(_incdir ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
  foreach(_inc IN LISTS A_INCLUDE)
    target_include_directories(${A_NAME} PUBLIC $<BUILD_INTERFACE:${_inc}>
                                                $<INSTALL_INTERFACE:${_incdir}>)
  endforeach()
  if(A_NOINSTALL)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY TARN_LIBRARIES ${A_NAME})
  if(A_HEADERS)
    if(NOT A_INCLUDE)
      message(FATAL_ERROR "tarn_library(${A_NAME}): HEADERS need an INCLUDE root")
    endif()
    list(GET A_INCLUDE 0 _root)
    foreach(_h IN LISTS A_HEADERS)
      get_filename_component(_abs ${_h} ABSOLUTE)
      if(NOT EXISTS ${_abs})
        message(FATAL_ERROR "tarn_library(${A_NAME}): header ${_h} listed in HEADERS does not exist")
      endif()
      file(RELATIVE_PATH _rel ${_root} ${_abs})
      get_filename_component(_sub ${_rel} DIRECTORY)
      install(FILES ${_abs} DESTINATION ${_incdir}/${_sub})
    endforeach()
  endif()
endfunction()

# tarn_tests(NAME <target> SOURCES <files...> LINK <libs...>)
#   One GoogleTest executable from the listed *_test.cc files, registered
#   with ctest; built into build/tests. Not installed.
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

# tarn_export(<target> <export name>)
#   Installs the target (a library made without tarn_library too) and exports
#   it as tarndaq::<export name>. Where it goes follows its file name and its
#   folder: a plug-in, capability map or dictionary (lib*_module, _service,
#   _source, _map, _dict) into lib/tarndaq/plugins, a platform layer's library
#   into lib/tarndaq, any other into lib.
function(tarn_export target export_name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
  set_property(GLOBAL APPEND PROPERTY TARN_EXPORTED_TARGETS ${target})
endfunction()

# tarn_program(<target>): installs a program into bin/.
function(tarn_program target)
  set_property(GLOBAL APPEND PROPERTY TARN_PROGRAMS ${target})
endfunction()

# tarn_plugin(NAME <libname> SOURCE <file> [LINK <libs...>] [NOINSTALL])
#   An art plug-in: the shared library lib<libname>.so in build/lib (a leading
#   "lib" in NAME is dropped: NAME tarndaq_ArtModules_TarnCompression_module
#   gives libtarndaq_ArtModules_TarnCompression_module.so), built from one
#   source file and linked with art and the given libraries. The target is
#   named <libname>. Installed into lib/tarndaq/plugins, where the installed
#   art finds it. NOINSTALL: a test plug-in, not installed.
function(tarn_plugin)
  cmake_parse_arguments(A "NOINSTALL" "NAME;SOURCE" "LINK" ${ARGN})
  string(REGEX REPLACE "^lib" "" _name "${A_NAME}")
  add_library(${_name} MODULE ${A_SOURCE})
  target_link_libraries(${_name} PRIVATE art ${A_LINK})
  set_target_properties(${_name} PROPERTIES PREFIX "lib"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  if(NOT A_NOINSTALL)
    tarn_install_rpath(${_name} ${TARNDAQ_INSTALL_PLUGINDIR})
    install(TARGETS ${_name} LIBRARY DESTINATION ${TARNDAQ_INSTALL_PLUGINDIR})
  endif()
endfunction()
