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
target_link_options(kaldreon_web_app PRIVATE
  ${KALDREON_PACKAGE_ARGS}
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  "-sEXPORTED_RUNTIME_METHODS=['FS']")
set_target_properties(kaldreon_web_app PROPERTIES
  OUTPUT_NAME kaldreon RUNTIME_OUTPUT_DIRECTORY ${KALDREON_SITE}
  LINK_DEPENDS "${KALDREON_PACKAGE_DEPENDS};${CMAKE_SOURCE_DIR}/src/host/web/web_machine.js")
add_dependencies(kaldreon_web_app kaldreon_speaker)

# The page and the audio thread's script, copied beside them.
foreach(f web/index.html web/page.js web/page.css src/host/web/speaker_worklet.js)
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${KALDREON_SITE}/${name} COPYONLY)
endforeach()
