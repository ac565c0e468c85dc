# What the Windows build (cmake/windows/mingw-w64-x86_64.cmake) needs beyond the Linux one.

# MinGW-w64's windres compiles windows/tidewell.rc into tidewell.exe.
enable_language(RC)

# ICU is linked statically: Windows has no ICU of the version the Linux build uses to share. The
# common library then needs its data library after it, and its headers must not declare the API
# as imported from a DLL.
find_package(ICU 72 REQUIRED COMPONENTS uc data)
set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_LINK_LIBRARIES ICU::data)
set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)

# The build-time tools run on the build machine, so they are built for it, by a build of this
# project's tools with the build machine's compiler inside this build. The core's rules find
# `embed_files` already defined and use this one.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(host_tools_dir "${CMAKE_BINARY_DIR}/host-tools")
  ExternalProject_Add(host_tools
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${host_tools_dir}"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_CORE_ONLY=ON -DTIDEWELL_TESTS=OFF
               -DTIDEWELL_SERVICE_ORIGIN=${TIDEWELL_SERVICE_ORIGIN}
    BUILD_COMMAND "${CMAKE_COMMAND}" --build "${host_tools_dir}" --target embed_files
    BUILD_BYPRODUCTS "${host_tools_dir}/tools/embed_files"
    INSTALL_COMMAND ""
    # The tool's own sources decide whether it is rebuilt; the step itself always asks.
    BUILD_ALWAYS ON)
  add_executable(embed_files IMPORTED GLOBAL)
  set_target_properties(embed_files PROPERTIES IMPORTED_LOCATION "${host_tools_dir}/tools/embed_files")
  add_dependencies(embed_files host_tools)
endif()

# The WebView2 SDK (scripts/windows/build-deps fetches it from NuGet into one of the prefixes): its
# header, as a system header since it is generated code whose pragmas are MSVC's, with our one
# shim for MinGW-w64 (src/platform/win32/web_view/sdk_shims/EventToken.h) before it; and the loader
# DLL that ships beside tidewell.exe.
find_path(TIDEWELL_WEBVIEW2_INCLUDE_DIR WebView2.h REQUIRED)
find_file(TIDEWELL_WEBVIEW2_LOADER WebView2Loader.dll PATHS / PATH_SUFFIXES bin REQUIRED)
add_library(tidewell_webview2_sdk INTERFACE)
target_include_directories(tidewell_webview2_sdk SYSTEM INTERFACE
  "${PROJECT_SOURCE_DIR}/src/platform/win32/web_view/sdk_shims" "${TIDEWELL_WEBVIEW2_INCLUDE_DIR}")
