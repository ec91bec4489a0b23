# cmake --install and the Debian package (scripts/package.sh): the program,
# the sample universe, the desktop entry, icon and AppStream metadata, the
# man page and the editor files, laid out by GNUInstallDirs. The installed
# program finds its sample at QUORVELT_SAMPLE_FROM_BIN from its own folder,
# so that a DESTDIR or a moved prefix keeps working.
set(QUORVELT_ID io.github.quorvelt.Quorvelt)
set(DIST ${CMAKE_SOURCE_DIR}/dist)

install(TARGETS quorvelt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${UNIVERSE_DIR}/PIXELS.DEF ${PANORAMAS} ${UNIVERSE_DIR}/ATTRACT.QRF
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvelt)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tools/editors/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvelt/editors)
install(FILES ${DIST}/linux/${QUORVELT_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${DIST}/linux/${QUORVELT_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${DIST}/icons/${QUORVELT_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The PNG sizes are drawn from the SVG by dist/icons/make_icons.sh and
# committed, so that the build needs no SVG renderer.
foreach(size 16 32 48 64 128 256)
    install(FILES ${DIST}/icons/hicolor/${size}x${size}/apps/${QUORVELT_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The man page: written in docs/quorvelt.6.scd, made with scdoc when the
# build has it, else the committed docs/quorvelt.6 (the Man.* test keeps the
# two the same). Compressed without a time stamp, as Debian wants it.
find_program(SCDOC scdoc)
find_program(GZIP gzip REQUIRED)
set(MAN_SOURCE ${CMAKE_SOURCE_DIR}/docs/quorvelt.6.scd)
if(SCDOC)
    # The page is dated as the committed one is, so that the two stay the
    # same whatever day it is made.
    file(STRINGS ${CMAKE_SOURCE_DIR}/docs/quorvelt.6 MAN_TH REGEX "^\\.TH ")
    string(REGEX MATCH "[0-9]+-[0-9]+-[0-9]+" MAN_DATE "${MAN_TH}")
    execute_process(COMMAND date -u -d "${MAN_DATE}" +%s OUTPUT_VARIABLE MAN_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/quorvelt.6
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${MAN_EPOCH}
                sh -c "${SCDOC} < ${MAN_SOURCE} > ${CMAKE_BINARY_DIR}/quorvelt.6"
        DEPENDS ${MAN_SOURCE} VERBATIM
        COMMENT "Making the man page")
else()
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/quorvelt.6
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/quorvelt.6
                ${CMAKE_BINARY_DIR}/quorvelt.6
        DEPENDS ${CMAKE_SOURCE_DIR}/docs/quorvelt.6
        COMMENT "Copying the man page (no scdoc)")
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/quorvelt.6.gz
    COMMAND ${GZIP} -9nkf ${CMAKE_BINARY_DIR}/quorvelt.6
    DEPENDS ${CMAKE_BINARY_DIR}/quorvelt.6)
# The changelog, compressed the same way.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND ${GZIP} -9n -c ${DIST}/debian/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS ${DIST}/debian/changelog VERBATIM)
add_custom_target(install_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/quorvelt.6.gz
    ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/quorvelt.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${DIST}/debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(QUORVELT_TESTS)
    # Every flag of --help is in the man page, the committed page is what
    # scdoc makes of its source, and man renders it without a warning.
    add_test(NAME Man.PageHasEveryFlag
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/man_page_test.sh $<TARGET_FILE:quorvelt>
                ${CMAKE_SOURCE_DIR}/docs)
    set_tests_properties(Man.PageHasEveryFlag PROPERTIES
        ENVIRONMENT "SDL_VIDEODRIVER=dummy;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config")
    # cmake --install into a DESTDIR: every file in place, and the program
    # flies from there, from an empty folder, in a universe of its own.
    add_test(NAME Install.DestdirLayout
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install_test.sh ${CMAKE_BINARY_DIR}
                ${CMAKE_INSTALL_PREFIX})
    set_tests_properties(Install.DestdirLayout PROPERTIES
        ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config")
endif()

# The Debian package (scripts/package.sh runs cpack).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvelt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The QUORVELT developers")
set(CPACK_PACKAGE_CONTACT "QUORVELT developers <quorvelt@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "explorer of a small universe drawn in wire-frame light")
# The long description: CPack indents each line and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "QUORVELT is a real-time explorer of a small synthetic universe, drawn as
glowing additive wire-frame graphics on a 320 x 200 screen of 256
colours. Fly a small craft, dock on luminous bodies, walk on them, carry
objects, write notes and save whole situations under a letter.

What everything looks like comes from a text file written in a small
definition language; the program checks such files, draws sheets of
them, and records and replays flights.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/quorvelt/quorvelt")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
include(CPack)
