# The program in a web page, built with Emscripten (emcmake; scripts/web.sh
# runs it): quorvelt.js, quorvelt.wasm and quorvelt.data (the sample
# universe) beside the page of web/, in <build>/site. The sample universe is
# made by a native build first (its panoramas come from tools/make_panoramas)
# and given as QUORVELT_UNIVERSE_DIR.
set(QUORVELT_UNIVERSE_DIR "" CACHE PATH "The sample universe packed with the page")
if(NOT EXISTS "${QUORVELT_UNIVERSE_DIR}/PIXELS.DEF")
    message(FATAL_ERROR "QUORVELT_UNIVERSE_DIR must name a built sample universe "
                        "(the 'universe' target of a native build)")
endif()

# The program ends by throwing ProgramExit, caught in program_main.
foreach(layer base platform render deflang world app)
    target_compile_options(quorvelt_${layer} PRIVATE -fexceptions)
endforeach()
# Reading numbers needs std::from_chars for double.
target_compile_options(quorvelt_deflang PRIVATE
    "SHELL:-include ${CMAKE_SOURCE_DIR}/web/compat/charconv_double.h")

set(SITE ${CMAKE_BINARY_DIR}/site)
file(MAKE_DIRECTORY ${SITE})
file(GLOB UNIVERSE_FILES CONFIGURE_DEPENDS ${QUORVELT_UNIVERSE_DIR}/*)

# What every WebAssembly program here shares: the blocking waits unwind to
# the browser (Asyncify), exceptions are caught, the memory may grow.
set(WEB_LINK_OPTIONS
    -fexceptions
    -sASYNCIFY=1
    -sASYNCIFY_STACK_SIZE=65536
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=33554432)

add_executable(quorvelt_web ${SRC}/app/main.cpp ${CMAKE_SOURCE_DIR}/web/settings_web.cpp
    ${CMAKE_SOURCE_DIR}/web/recorded_files.cpp
    ${SRC}/platform/platform_web.cpp ${CMAKE_SOURCE_DIR}/web/compat/umask.cpp
    ${CMAKE_SOURCE_DIR}/web/compat/memcmp.cpp
    ${CMAKE_SOURCE_DIR}/web/compat/no_writer_commands.cpp
    ${CMAKE_SOURCE_DIR}/web/compat/no_user_universe.cpp
    ${CMAKE_SOURCE_DIR}/web/compat/no_export_command.cpp)
target_compile_options(quorvelt_web PRIVATE -fexceptions)
target_link_libraries(quorvelt_web PRIVATE quorvelt_core)
target_link_options(quorvelt_web PRIVATE
    ${WEB_LINK_OPTIONS}
    -sENVIRONMENT=web
    -sINVOKE_RUN=0
    -sFORCE_FILESYSTEM=1
    -lidbfs.js
    "-sEXPORTED_FUNCTIONS=_main,_malloc"
    "-sEXPORTED_RUNTIME_METHODS=ccall,FS,addRunDependency,removeRunDependency,lengthBytesUTF8,stringToUTF8"
    "SHELL:--preload-file ${QUORVELT_UNIVERSE_DIR}@/sample")
set_target_properties(quorvelt_web PROPERTIES
    OUTPUT_NAME quorvelt
    SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${SITE}
    LINK_DEPENDS "${UNIVERSE_FILES}")

add_custom_target(web_page ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page.js
            ${CMAKE_SOURCE_DIR}/web/sw.js ${SITE}
    DEPENDS quorvelt_web)

# Headless runs under Node.js with the real file system (NODERAWFS): the
# output digests and the busiest frame, to compare with the native build's.
# The scripted backend never waits, so no Asyncify here.
set(NODE_LINK_OPTIONS
    -fexceptions
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=33554432
    -sENVIRONMENT=node
    -sNODERAWFS=1
    -sWASM_ASYNC_COMPILATION=0
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/node_env.js")
add_library(quorvelt_node_harness OBJECT
    ${CMAKE_SOURCE_DIR}/web/compat/umask.cpp
    ${CMAKE_SOURCE_DIR}/web/compat/memcmp.cpp
    ${SRC}/platform/platform_scripted.cpp
    ${CMAKE_SOURCE_DIR}/harness/frame_hash.cpp
    ${CMAKE_SOURCE_DIR}/harness/run_program.cpp
    ${CMAKE_SOURCE_DIR}/harness/scratch_dir.cpp
    ${CMAKE_SOURCE_DIR}/harness/universe.cpp)
target_include_directories(quorvelt_node_harness PUBLIC ${SRC} ${CMAKE_SOURCE_DIR})
target_compile_options(quorvelt_node_harness PRIVATE -fexceptions)
target_compile_definitions(quorvelt_node_harness PRIVATE
    QUORVELT_UNIVERSE_DIR="${QUORVELT_UNIVERSE_DIR}")
foreach(program bench_outputs)
    add_executable(node_${program} ${CMAKE_SOURCE_DIR}/bench/${program}.cpp)
    target_compile_options(node_${program} PRIVATE -fexceptions)
    target_link_libraries(node_${program} PRIVATE quorvelt_node_harness quorvelt_core)
    target_link_options(node_${program} PRIVATE ${NODE_LINK_OPTIONS})
    set_target_properties(node_${program} PROPERTIES SUFFIX .js)
endforeach()

# The busiest frame in the browser (tests/web/bench_web.py): the scripted
# scene of the benchmarks, with the page's options, the sample universe at
# /sample.
add_executable(web_busiest_frame ${CMAKE_SOURCE_DIR}/tests/web/busiest_frame.cpp)
target_include_directories(web_busiest_frame PRIVATE ${CMAKE_SOURCE_DIR}/bench)
target_compile_options(web_busiest_frame PRIVATE -fexceptions)
target_link_libraries(web_busiest_frame PRIVATE quorvelt_node_harness quorvelt_core)
target_link_options(web_busiest_frame PRIVATE
    ${WEB_LINK_OPTIONS}
    -sENVIRONMENT=web
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/bench_env.js"
    "SHELL:--preload-file ${QUORVELT_UNIVERSE_DIR}@/sample")
set_target_properties(web_busiest_frame PROPERTIES
    SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-site
    LINK_DEPENDS "${UNIVERSE_FILES}")
