# The browser version, included by CMakeLists.txt under Emscripten (./web.sh): the web entry with
# the content packaged, and the page, all in site/ (KALDREON_SITE). The web backend and the
# speaker module are built by src/host/web.

# The web entry: kaldreon.js, kaldreon.wasm and kaldreon.data (the content of data/ as /game).
set(KALDREON_DATA_FILES
  data/KALDREON.DAT data/KALDREON.LV1 data/KALDREON.LV2 data/KALDREON.LV3 data/KALDREON.LV4
  data/KALDREON.LV5 data/KALDREON.LV6 data/KALDREON.LV7 data/KALDREON.LV8 data/KALDREON.SCO
  data/KALDREON.TXT data/kaldreon.spr)
set(KALDREON_PACKAGE_ARGS)
foreach(f ${KALDREON_DATA_FILES})
  get_filename_component(name ${f} NAME)
  list(APPEND KALDREON_PACKAGE_ARGS "--preload-file=${CMAKE_SOURCE_DIR}/${f}@/game/${name}")
  list(APPEND KALDREON_PACKAGE_DEPENDS ${CMAKE_SOURCE_DIR}/${f})
endforeach()
add_executable(kaldreon_web_app web/main.cpp)
target_include_directories(kaldreon_web_app PRIVATE src)
target_link_libraries(kaldreon_web_app PRIVATE kaldreon_game kaldreon_web)
target_compile_definitions(kaldreon_web_app PRIVATE KALDREON_VERSION="${PROJECT_VERSION}")
target_link_options(kaldreon_web_app PRIVATE
  ${KALDREON_PACKAGE_ARGS}
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  # callMain: "Play again" runs the program afresh in the same page; ccall: the page checks the
  # address's settings with the machine's table.
  "-sEXPORTED_RUNTIME_METHODS=['FS','callMain','ccall']")
set_target_properties(kaldreon_web_app PROPERTIES
  OUTPUT_NAME kaldreon RUNTIME_OUTPUT_DIRECTORY ${KALDREON_SITE}
  LINK_DEPENDS "${KALDREON_PACKAGE_DEPENDS};${CMAKE_SOURCE_DIR}/src/host/web/web_machine.js")
add_dependencies(kaldreon_web_app kaldreon_speaker)

# The page, its manifest and offline worker, and the audio thread's script, copied beside them.
foreach(f web/index.html web/page.js web/page.css web/manifest.webmanifest web/sw.js
    src/host/web/speaker_worklet.js)
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${KALDREON_SITE}/${name} COPYONLY)
endforeach()

# The page's icons and favicon: the ship of the sprite art, drawn by the art tool built for Node.js
# (the build's own emulator) at build time.
add_executable(kaldreon_web_art art/build_sheet.cpp)
target_include_directories(kaldreon_web_art PRIVATE art)
target_include_directories(kaldreon_web_art SYSTEM PRIVATE ${STB_INCLUDE_DIR})
target_link_libraries(kaldreon_web_art PRIVATE kaldreon_base kaldreon_machine)
target_link_options(kaldreon_web_art PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1
  # One file: Node.js 20 has fetch(), which this Emscripten would try on a plain path.
  -sSINGLE_FILE=1)
# Run by Node.js itself: the build's emulator line carries an option today's Node.js refuses.
find_program(KALDREON_NODE node REQUIRED)
set(KALDREON_WEB_ICONS)
foreach(size 48 192 512)
  set(icon ${KALDREON_SITE}/icon-${size}.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${KALDREON_NODE} $<TARGET_FILE:kaldreon_web_art> --icon ${size} ${icon} ${CMAKE_SOURCE_DIR}/art/sprites.txt
    DEPENDS kaldreon_web_art ${CMAKE_SOURCE_DIR}/art/sprites.txt
    COMMENT "Drawing the page's ${size}x${size} icon")
  list(APPEND KALDREON_WEB_ICONS ${icon})
endforeach()
add_custom_target(kaldreon_web_icons ALL DEPENDS ${KALDREON_WEB_ICONS})

# Each file of the site also gzipped beside itself (name.gz), for a server that sends it so with
# Content-Encoding: gzip (./web.sh's does); the site itself stays plain files any host serves.
add_custom_target(kaldreon_web_packed ALL
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/pack_site.py ${KALDREON_SITE}
  COMMENT "Compressing the site's files")
add_dependencies(kaldreon_web_packed kaldreon_web_app kaldreon_speaker kaldreon_web_icons)
