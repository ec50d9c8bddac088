# Installs what a user of tarndaq needs, in the layout described at the head
# of TarnHelpers.cmake: the programs, every library and plug-in made with the
# helpers (each with its $ORIGIN-relative RUNPATH), the public headers, the
# job files, the web page's assets, the conditions database's SQL files, the
# user scripts and the CMake package (find_package(tarndaq) gives
# tarndaq::<name> for every installed library). Included once, after every
# folder: the helpers only record their targets, this file installs them.
include(CMakePackageConfigHelpers)

# Where a library goes: plug-ins, capability maps and dictionaries (by file
# name, as the framework looks for them) into the plug-in folder; the
# platform layers' libraries (by folder) into the private library folder;
# tarndaq's own libraries into lib/.
function(_tarn_library_destination target out)
  get_target_property(_file ${target} OUTPUT_NAME)
  if(NOT _file)
    set(_file ${target})
  endif()
  get_target_property(_src ${target} SOURCE_DIR)
  _tarn_in_platform(_platform ${_src})
  if(_file MATCHES "_(module|service|source|map|dict)$")
    set(${out} ${TARNDAQ_INSTALL_PLUGINDIR} PARENT_SCOPE)
  elseif(_platform)
    set(${out} ${TARNDAQ_INSTALL_PRIVATE_LIBDIR} PARENT_SCOPE)
  else()
    set(${out} ${CMAKE_INSTALL_LIBDIR} PARENT_SCOPE)
  endif()
endfunction()

get_property(_tarn_libs GLOBAL PROPERTY TARN_LIBRARIES)
get_property(_tarn_exported GLOBAL PROPERTY TARN_EXPORTED_TARGETS)
set(_tarn_installed ${_tarn_libs} ${_tarn_exported})
list(REMOVE_DUPLICATES _tarn_installed)
foreach(_t IN LISTS _tarn_installed)
  get_target_property(_type ${_t} TYPE)
  get_target_property(_export_name ${_t} EXPORT_NAME)
  if(NOT _export_name)
    string(REGEX REPLACE "^tarndaq_" "" _export_name ${_t})
    set_target_properties(${_t} PROPERTIES EXPORT_NAME ${_export_name})
  endif()
  if(_type STREQUAL "INTERFACE_LIBRARY")
    install(TARGETS ${_t} EXPORT tarndaqTargets)
    continue()
  endif()
  _tarn_library_destination(${_t} _dest)
  tarn_install_rpath(${_t} ${_dest})
  install(TARGETS ${_t} EXPORT tarndaqTargets
    LIBRARY DESTINATION ${_dest} ARCHIVE DESTINATION ${_dest} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

get_property(_tarn_programs GLOBAL PROPERTY TARN_PROGRAMS)
foreach(_p IN LISTS _tarn_programs)
  tarn_install_rpath(${_p} ${CMAKE_INSTALL_BINDIR})
endforeach()
install(TARGETS ${_tarn_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The installed art finds its plug-ins, job files and web assets from its own
# folder: these are the paths from bin/ to them.
file(RELATIVE_PATH _tarn_bin_to_plugins /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${TARNDAQ_INSTALL_PLUGINDIR})
file(RELATIVE_PATH _tarn_bin_to_data /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${TARNDAQ_INSTALL_DATADIR})
target_compile_definitions(art PRIVATE TARNDAQ_PLUGINS_FROM_BIN="${_tarn_bin_to_plugins}"
  TARNDAQ_DATA_FROM_BIN="${_tarn_bin_to_data}")

# The platform layers' headers: each layer's include root, tests left out,
# below include/tarndaq-platform (tarndaq's own headers are listed by
# tarn_library HEADERS in their folders).
foreach(_root cetlib/cetlib messagefacility/messagefacility artdaq-core/artdaq-core
    fhiclcpp/fhiclcpp art/art)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/${_root}
    DESTINATION ${TARNDAQ_INSTALL_PLATFORM_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h" PATTERN "*.hh" PATTERN "*_test*" EXCLUDE PATTERN "test" EXCLUDE)
endforeach()
foreach(_root root/include smc)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/${_root}/
    DESTINATION ${TARNDAQ_INSTALL_PLATFORM_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h" PATTERN "*.hh" PATTERN "*_test*" EXCLUDE PATTERN "test" EXCLUDE)
endforeach()

# Job files (share/tarndaq/jobs, the installed art's default FHICL_FILE_PATH),
# the conditions database's schema and seed, the live page's JSROOT (the
# package's modules and fonts; its bundled build is not served).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/jobs/ DESTINATION ${TARNDAQ_INSTALL_DATADIR}/jobs
  FILES_MATCHING PATTERN "*.fcl")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tarndaq/online/ArtServices/sql/
  DESTINATION ${TARNDAQ_INSTALL_DATADIR}/sql FILES_MATCHING PATTERN "*.sql")
set(_tarn_jsroot ${PROJECT_SOURCE_DIR}/web/node_modules/jsroot)
install(CODE "if(NOT EXISTS \"${_tarn_jsroot}/modules/main.mjs\")
  message(FATAL_ERROR \"${_tarn_jsroot} is missing: run scripts/setup.sh (npm ci in web/) before installing\")
endif()")
install(DIRECTORY ${_tarn_jsroot}/ DESTINATION ${TARNDAQ_INSTALL_DATADIR}/web/jsroot
  PATTERN "build" EXCLUDE PATTERN "node_modules" EXCLUDE)

# The scripts a user runs, with what they share; each is started by a
# command bin/tarndaq-<name>.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/main-job.sh ${PROJECT_SOURCE_DIR}/scripts/compression-chain.sh
  ${PROJECT_SOURCE_DIR}/scripts/monitoring.sh ${PROJECT_SOURCE_DIR}/scripts/conditions-db.sh
  ${PROJECT_SOURCE_DIR}/scripts/daq-run.sh ${PROJECT_SOURCE_DIR}/scripts/browse.sh
  DESTINATION ${TARNDAQ_INSTALL_DATADIR}/scripts)
install(FILES ${PROJECT_SOURCE_DIR}/scripts/paths.sh DESTINATION ${TARNDAQ_INSTALL_DATADIR}/scripts)
file(RELATIVE_PATH _tarn_bin_to_scripts /prefix/${CMAKE_INSTALL_BINDIR}
  /prefix/${TARNDAQ_INSTALL_DATADIR}/scripts)
foreach(_script main-job monitoring conditions-db daq-run browse)
  set(TARN_SCRIPT ${_tarn_bin_to_scripts}/${_script}.sh)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/script-command.in
    ${CMAKE_BINARY_DIR}/install/tarndaq-${_script} @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/install/tarndaq-${_script} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The CMake package.
install(EXPORT tarndaqTargets NAMESPACE tarndaq:: DESTINATION ${TARNDAQ_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tarndaqConfig.cmake.in
  ${CMAKE_BINARY_DIR}/tarndaqConfig.cmake
  INSTALL_DESTINATION ${TARNDAQ_INSTALL_CMAKEDIR}
  PATH_VARS TARNDAQ_INSTALL_PLUGINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/tarndaqConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/tarndaqConfig.cmake ${CMAKE_BINARY_DIR}/tarndaqConfigVersion.cmake
  DESTINATION ${TARNDAQ_INSTALL_CMAKEDIR})

include(TarnPackage)
