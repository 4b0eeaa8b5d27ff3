# The browser build's programs:
#   turfstack_node  the headless game under node (same command line as the
#                   native one, reading the real file system);
#   turfstack       the browser game, put together with web/ in build/web.

set(TURFSTACK_WEB_SITE "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Where the browser build's site goes")
add_executable(turfstack_node app/main.cpp)
target_link_libraries(turfstack_node PRIVATE turfstack_app)
target_link_options(turfstack_node PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
                    -sALLOW_MEMORY_GROWTH=1 -sWASM_ASYNC_COMPILATION=0)
set_target_properties(turfstack_node PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/node SUFFIX ".js")

# What the page loads beside the code: the assets and the two fonts, at the
# paths the game looks for them.
set(_fonts /usr/share/fonts/truetype/dejavu)
set(_preload "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
             "SHELL:--preload-file ${_fonts}/DejaVuSans.ttf@${_fonts}/DejaVuSans.ttf"
             "SHELL:--preload-file ${_fonts}/DejaVuSans-Bold.ttf@${_fonts}/DejaVuSans-Bold.ttf")
file(GLOB_RECURSE _asset_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*")

add_executable(turfstack app/main.cpp app/browser_loop.cpp)
target_compile_definitions(turfstack PRIVATE TURFSTACK_BROWSER)
target_link_libraries(turfstack PRIVATE turfstack_app idbfs.js)
target_link_options(turfstack PRIVATE
  -sENVIRONMENT=web -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=0 -sMINIFY_HTML=0
  "-sEXPORTED_RUNTIME_METHODS=['FS','UTF8ToString','ccall']"
  "-sEXPORTED_FUNCTIONS=['_main','_turfstack_report','_turfstack_sample_frame','_turfstack_sampled_colours','_turfstack_frame_stats']"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js" ${_preload})
set_target_properties(turfstack PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/browser SUFFIX ".js"
                      LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/pre.js;${_asset_files}")

# The site: the page, manifest, service worker and icons around the program.
file(GLOB _web_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/web/*")
add_custom_command(
  OUTPUT "${TURFSTACK_WEB_SITE}/index.html"
  COMMAND node "${CMAKE_SOURCE_DIR}/scripts/web-site.js" "${CMAKE_SOURCE_DIR}/web" "${CMAKE_BINARY_DIR}/browser"
          "${TURFSTACK_WEB_SITE}"
  DEPENDS turfstack ${_web_files} "${CMAKE_SOURCE_DIR}/scripts/web-site.js"
  COMMENT "Putting the site together in ${TURFSTACK_WEB_SITE}")
add_custom_target(web_site ALL DEPENDS "${TURFSTACK_WEB_SITE}/index.html")
