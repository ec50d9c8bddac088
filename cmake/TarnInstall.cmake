# Installs headers, libraries, programs and a CMake package, so that another
# project can find_package(tarndaq) and link tarndaq::Compression, tarndaq::DAQ,
# tarndaq::RunControl and the platform layers they need.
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

# Headers keep their include paths: tarndaq/... and each platform layer's own
# roots (cetlib/..., art/..., fhiclcpp/...).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tarndaq DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.hh" PATTERN "*.h" PATTERN "*_test*" EXCLUDE PATTERN "test" EXCLUDE)
# The state machine's context is generated in the build tree.
install(FILES ${CMAKE_BINARY_DIR}/generated/tarndaq/RunControl/CommandableContext.hh
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarndaq/RunControl)
foreach(_layer art artdaq-core cetlib fhiclcpp messagefacility root smc)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/${_layer}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.hh" PATTERN "*.h"
    PATTERN "*_test*" EXCLUDE PATTERN "test" EXCLUDE PATTERN "bin" EXCLUDE)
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
