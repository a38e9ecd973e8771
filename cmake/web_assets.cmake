# Builds the page with Vite (web/ -> web-dist) and the bridge scripts the
# hosts inject (web/src/bridge -> web-bridge), compresses the files with
# Brotli and generates a C++ source for each set.

add_executable(cxa_embed_assets "${CMAKE_SOURCE_DIR}/tools/embed_assets/embed_assets.cpp")
target_link_libraries(cxa_embed_assets PRIVATE PkgConfig::BROTLI)
set_target_properties(cxa_embed_assets PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")

set(CXA_WEB_DIR "${CMAKE_SOURCE_DIR}/web")
set(CXA_WEB_DIST "${CMAKE_BINARY_DIR}/web-dist")
set(CXA_ASSETS_CPP "${CXA_GENERATED}/embedded_assets_data.cpp")
set(CXA_BRIDGE_DIST "${CMAKE_BINARY_DIR}/web-bridge")
set(CXA_BRIDGE_CPP "${CXA_GENERATED}/embedded_bridge_data.cpp")

if(EXISTS "${CXA_WEB_DIR}/package.json")
  file(GLOB_RECURSE CXA_WEB_INPUTS CONFIGURE_DEPENDS
    "${CXA_WEB_DIR}/src/*" "${CXA_WEB_DIR}/index.html" "${CXA_WEB_DIR}/package.json"
    "${CXA_WEB_DIR}/vite.config.ts" "${CXA_WEB_DIR}/tsconfig*.json")
  find_program(NPM_EXECUTABLE npm REQUIRED)
  add_custom_command(
    OUTPUT "${CXA_WEB_DIST}/index.html"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${CXA_WEB_DIST}"
    COMMAND ${NPM_EXECUTABLE} run --silent build -- --outDir "${CXA_WEB_DIST}" --emptyOutDir
    WORKING_DIRECTORY "${CXA_WEB_DIR}"
    DEPENDS ${CXA_WEB_INPUTS}
    COMMENT "Building the page with Vite")
  add_custom_command(
    OUTPUT "${CXA_BRIDGE_DIST}/desktop.js" "${CXA_BRIDGE_DIST}/http.js"
    COMMAND ${NPM_EXECUTABLE} run --silent build:bridge -- "${CXA_BRIDGE_DIST}"
    WORKING_DIRECTORY "${CXA_WEB_DIR}"
    DEPENDS ${CXA_WEB_INPUTS} "${CXA_WEB_DIR}/scripts/build-bridge.mjs"
    COMMENT "Building the bridge scripts with Vite")
else()
  # Before the page exists: a minimal document so the binaries still build.
  add_custom_command(
    OUTPUT "${CXA_WEB_DIST}/index.html"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/cmake/placeholder-page" "${CXA_WEB_DIST}"
    DEPENDS "${CMAKE_SOURCE_DIR}/cmake/placeholder-page/index.html")
  # No bridge either: the placeholder runs as in a browser preview.
  add_custom_command(
    OUTPUT "${CXA_BRIDGE_DIST}/desktop.js" "${CXA_BRIDGE_DIST}/http.js"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CXA_BRIDGE_DIST}"
    COMMAND ${CMAKE_COMMAND} -E touch "${CXA_BRIDGE_DIST}/desktop.js" "${CXA_BRIDGE_DIST}/http.js")
endif()

add_custom_command(
  OUTPUT "${CXA_ASSETS_CPP}"
  COMMAND cxa_embed_assets "${CXA_WEB_DIST}" "${CXA_ASSETS_CPP}"
  DEPENDS cxa_embed_assets "${CXA_WEB_DIST}/index.html"
  COMMENT "Compressing and embedding the page")
add_custom_command(
  OUTPUT "${CXA_BRIDGE_CPP}"
  COMMAND cxa_embed_assets "${CXA_BRIDGE_DIST}" "${CXA_BRIDGE_CPP}" embedded_bridge_scripts
  DEPENDS cxa_embed_assets "${CXA_BRIDGE_DIST}/desktop.js" "${CXA_BRIDGE_DIST}/http.js"
  COMMENT "Compressing and embedding the bridge scripts")

file(GLOB CXA_ASSET_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/assets/*.cpp")
add_library(cxa_web_assets STATIC ${CXA_ASSET_SOURCES} "${CXA_ASSETS_CPP}" "${CXA_BRIDGE_CPP}")
target_include_directories(cxa_web_assets PUBLIC "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(cxa_web_assets PUBLIC cxa_backend PkgConfig::BROTLI)
