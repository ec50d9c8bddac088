# `cpack -G DEB` in the build folder: a Debian package of the installed tree
# below /usr, installable with `apt install ./tarndaq_<version>_<arch>.deb`.
# Its dependencies are the shared libraries that dpkg-shlibdeps finds the
# programs, libraries and plug-ins using, and what the scripts and the
# installed headers need beside them: mpiexec and Python for the DAQ run,
# numpy for the Python module's arrays, the signal library's headers that the
# framework's headers include.
set(CPACK_PACKAGE_NAME tarndaq)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR tarndaq)
set(CPACK_PACKAGE_CONTACT "tarndaq developers <tarndaq@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Data acquisition and processing for CAEN waveform digitizers (lossless waveform compression, monitoring, DAQ)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Without the debugging information: a tenth of the size.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The private libraries are found through the binaries' RUNPATH; dpkg-shlibdeps
# is told where they are in the package as well.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  usr/${CMAKE_INSTALL_LIBDIR} usr/${TARNDAQ_INSTALL_PRIVATE_LIBDIR} usr/${TARNDAQ_INSTALL_PLUGINDIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bash, python3, python3-numpy, mpich, libsigc++-2.0-dev")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "postgresql, cmake, g++")
include(CPack)
