# The service origin must be a bare https origin on the default port: every service URL is formed
# by appending a fixed path, so a port, path, query or trailing slash would produce wrong URLs.
function(tidewell_validate_service_origin origin)
  if(NOT origin MATCHES "^https://([a-z0-9]([a-z0-9-]*[a-z0-9])?)(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*$")
    message(FATAL_ERROR
      "TIDEWELL_SERVICE_ORIGIN='${origin}' is not an https origin on the default port without a path "
      "(expected https://host, lower-case ASCII host, no port, path or trailing slash)")
  endif()
  string(REGEX REPLACE "^https://" "" host "${origin}")
  set(TIDEWELL_SERVICE_HOST "${host}" PARENT_SCOPE)
endfunction()
