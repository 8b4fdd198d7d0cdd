# The Windows build (host/cmake/mingw-w64-posix.cmake): header-only libraries from the build
# machine, and the build-time tools from a native build, which cannot run here.
set(QUENLARK_HOST_TOOLS "" CACHE PATH "Native build folder whose build-time tools this build uses")
if(NOT IS_DIRECTORY "${QUENLARK_HOST_TOOLS}")
  message(FATAL_ERROR "set QUENLARK_HOST_TOOLS to a native build folder (cmake -S host -B build)")
endif()
set(QUENLARK_EMBED_FRONTEND_TOOL "${QUENLARK_HOST_TOOLS}/src/local_server/quenlark-embed-frontend")
set(QUENLARK_ICON_RGBA_TOOL "${QUENLARK_HOST_TOOLS}/src/shell/quenlark-icon-rgba")

# Boost and nlohmann/json through links: /usr/include itself would bring glibc's headers along.
set(quenlark_cross_include "${CMAKE_BINARY_DIR}/cross-include")
file(MAKE_DIRECTORY "${quenlark_cross_include}")
foreach(library boost nlohmann)
  if(NOT EXISTS "/usr/include/${library}")
    message(FATAL_ERROR "/usr/include/${library} is missing (scripts/install-deps.sh installs it)")
  endif()
  file(CREATE_LINK "/usr/include/${library}" "${quenlark_cross_include}/${library}" SYMBOLIC)
endforeach()

add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${quenlark_cross_include}"
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${quenlark_cross_include}")
