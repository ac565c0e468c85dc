# The service origin must be a bare https origin on the default port: every service URL is formed
# by appending a fixed path, so a port, path, query or trailing slash would produce wrong URLs.
set(TIDEWELL_ORIGIN_PATTERN "^https://([a-z0-9]([a-z0-9-]*[a-z0-9])?)(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*$")

function(tidewell_validate_service_origin origin)
  if(NOT origin MATCHES "${TIDEWELL_ORIGIN_PATTERN}")
    message(FATAL_ERROR
      "TIDEWELL_SERVICE_ORIGIN='${origin}' is not an https origin on the default port without a path "
      "(expected https://host, lower-case ASCII host, no port, path or trailing slash)")
  endif()
  string(REGEX REPLACE "^https://" "" host "${origin}")
  set(TIDEWELL_SERVICE_HOST "${host}" PARENT_SCOPE)
endfunction()

# The origins whose documents may load in an embedded frame besides the service's own: a CMake list
# (entries separated by ';' or by spaces), each an https origin written like the service origin.
# Sets TIDEWELL_FRAME_ORIGIN_COUNT and TIDEWELL_FRAME_ORIGIN_ITEMS (the entries as C++ string
# literals, comma-separated) for the generated build values.
function(tidewell_validate_frame_origins origins)
  string(REPLACE " " ";" origins "${origins}")
  list(REMOVE_ITEM origins "")
  list(REMOVE_DUPLICATES origins)
  set(items "")
  foreach(origin IN LISTS origins)
    if(NOT origin MATCHES "${TIDEWELL_ORIGIN_PATTERN}")
      message(FATAL_ERROR
        "TIDEWELL_FRAME_ORIGINS: '${origin}' is not an https origin on the default port without a path "
        "(expected https://host, lower-case ASCII host, no port, path or trailing slash)")
    endif()
    if(origin STREQUAL TIDEWELL_SERVICE_ORIGIN)
      message(FATAL_ERROR "TIDEWELL_FRAME_ORIGINS: '${origin}' is the service origin, whose frames always load")
    endif()
    list(APPEND items "\"${origin}\"")
  endforeach()
  list(LENGTH origins count)
  list(JOIN items ", " items)
  set(TIDEWELL_FRAME_ORIGIN_COUNT "${count}" PARENT_SCOPE)
  set(TIDEWELL_FRAME_ORIGIN_ITEMS "${items}" PARENT_SCOPE)
  set(TIDEWELL_FRAME_ORIGIN_LIST "${origins}" PARENT_SCOPE)
endfunction()
