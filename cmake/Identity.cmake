# The program's identity as the build needs it outside C++ (the Windows resources, the Windows
# installer, its tests): read from the headers the program is compiled with, so no name, publisher
# or address is written twice.
#
#   TIDEWELL_PRODUCT_NAME  TIDEWELL_PUBLISHER  TIDEWELL_IDENTIFIER  TIDEWELL_URL_SCHEME
#   TIDEWELL_RUNTIME_DOWNLOAD_URL   where Microsoft offers the WebView2 runtime

function(tidewell_read_constants header)
  set(path "${PROJECT_SOURCE_DIR}/${header}")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  file(READ "${path}" text)
  # Pairs of a C++ constant and the CMake variable it becomes.
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs constant variable)
    if(NOT text MATCHES "std::string_view ${constant} =[ \n]*\"([^\"]+)\"")
      message(FATAL_ERROR "${header} has no ${constant}")
    endif()
    set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  endwhile()
endfunction()

tidewell_read_constants(src/core/config/identity.h
  kProductName TIDEWELL_PRODUCT_NAME kPublisher TIDEWELL_PUBLISHER kIdentifier TIDEWELL_IDENTIFIER
  kUrlScheme TIDEWELL_URL_SCHEME)
tidewell_read_constants(src/core/web_view/runtime.h kRuntimeDownloadUrl TIDEWELL_RUNTIME_DOWNLOAD_URL)
