# Installs headers, libraries, programs and a CMake package, so that another
# project can find_package(tarndaq) and link tarndaq::Compression, tarndaq::DAQ
# and the platform layers they need.
include(CMakePackageConfigHelpers)

get_property(_exported GLOBAL PROPERTY TARN_EXPORTED_TARGETS)
install(TARGETS ${_exported} EXPORT tarndaqTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
get_property(_programs GLOBAL PROPERTY TARN_PROGRAMS)
if(_programs)
  install(TARGETS ${_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

foreach(_dir tarndaq platform/cetlib platform/messagefacility platform/artdaq-core)
  if(_dir STREQUAL "tarndaq")
    set(_src ${CMAKE_SOURCE_DIR}/tarndaq)
    set(_dest ${CMAKE_INSTALL_INCLUDEDIR})
  else()
    file(GLOB _src LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${_dir}/*)
    list(FILTER _src EXCLUDE REGEX "\\.(txt|md|cc)$")
    set(_dest ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
  install(DIRECTORY ${_src} DESTINATION ${_dest}
    FILES_MATCHING PATTERN "*.hh" PATTERN "*.h" PATTERN "*_test*" EXCLUDE)
endforeach()

install(EXPORT tarndaqTargets NAMESPACE tarndaq::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarndaq)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/tarndaqConfig.cmake.in
  ${CMAKE_BINARY_DIR}/tarndaqConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarndaq)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/tarndaqConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/tarndaqConfig.cmake ${CMAKE_BINARY_DIR}/tarndaqConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarndaq)
