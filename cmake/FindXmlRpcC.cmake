# Finds the C++ method registry of xmlrpc-c (the XML-RPC encoding and the
# dispatch of a call to its method, without an HTTP server) and defines the
# imported targets XmlRpcC::server (registry and encoding) and XmlRpcC::base
# (the encoding alone: values, calls and responses to and from XML, for
# clients with a transport of their own). Debian: libxmlrpc-c++8-dev.
find_path(XmlRpcC_INCLUDE_DIR xmlrpc-c/registry.hpp)

set(_xmlrpcc_libs xmlrpc_server++ xmlrpc_server xmlrpc++ xmlrpc xmlrpc_xmlparse xmlrpc_xmltok
  xmlrpc_util)
set(XmlRpcC_LIBRARIES)
set(_xmlrpcc_missing)
foreach(_lib IN LISTS _xmlrpcc_libs)
  find_library(XmlRpcC_${_lib}_LIBRARY NAMES ${_lib})
  if(XmlRpcC_${_lib}_LIBRARY)
    list(APPEND XmlRpcC_LIBRARIES ${XmlRpcC_${_lib}_LIBRARY})
  else()
    list(APPEND _xmlrpcc_missing ${_lib})
  endif()
endforeach()
if(_xmlrpcc_missing)
  set(XmlRpcC_LIBRARIES XmlRpcC_LIBRARIES-NOTFOUND)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(XmlRpcC REQUIRED_VARS XmlRpcC_INCLUDE_DIR XmlRpcC_LIBRARIES)

if(XmlRpcC_FOUND AND NOT TARGET XmlRpcC::server)
  find_package(Threads REQUIRED)
  add_library(XmlRpcC::server INTERFACE IMPORTED)
  set_target_properties(XmlRpcC::server PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${XmlRpcC_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${XmlRpcC_LIBRARIES};Threads::Threads")
endif()
if(XmlRpcC_FOUND AND NOT TARGET XmlRpcC::base)
  find_package(Threads REQUIRED)
  set(_xmlrpcc_base)
  foreach(_lib xmlrpc++ xmlrpc xmlrpc_xmlparse xmlrpc_xmltok xmlrpc_util)
    list(APPEND _xmlrpcc_base ${XmlRpcC_${_lib}_LIBRARY})
  endforeach()
  add_library(XmlRpcC::base INTERFACE IMPORTED)
  set_target_properties(XmlRpcC::base PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${XmlRpcC_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${_xmlrpcc_base};Threads::Threads")
endif()
