# Installation in FHS places and the Debian package.
#
#   <prefix>/libexec/lunmere/lunmere           the program, once
#   <prefix>/libexec/lunmere/Lunmere -> ../../share/lunmere
#                                              its data directory beside its real path
#   <prefix>/share/lunmere/                    the data files
#   <prefix>/bin/lunmere -> ../libexec/lunmere/lunmere
#   <prefix>/libexec/lunmere/lunmere-idle      the idle launcher, beside the saver it starts
#   <prefix>/bin/lunmere-idle -> ../libexec/lunmere/lunmere-idle
#   /etc/xdg/autostart/lunmere-idle.desktop    its autostart entry, off (Hidden=true);
#                                              <prefix>/etc/... for a prefix not ending in usr
#   <prefix>/libexec/xscreensaver/lunmere -> ../lunmere/lunmere
#   <prefix>/share/xscreensaver/config/lunmere.xml
#   <prefix>/libexec/xsecurelock/saver_lunmere
#   <prefix>/share/man/man6/lunmere.6.gz
#   <prefix>/share/man/man6/lunmere-idle.6.gz -> lunmere.6.gz
#   <prefix>/share/doc/lunmere/{copyright,changelog.gz}
#
# The program finds its data through /proc/self/exe, which names its real path, so every
# link to it sees the same data directory.
set(LUNMERE_VERSION 1.0.0)
set(LUNMERE_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(LUNMERE_STAGE_DIR ${CMAKE_BINARY_DIR}/install-stage)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(LUNMERE_FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(LUNMERE_PROGRAM_PERMISSIONS ${LUNMERE_FILE_PERMISSIONS} OWNER_EXECUTE GROUP_EXECUTE
    WORLD_EXECUTE)

# Relative links, made once in the build tree and installed as links.
function(lunmere_install_link target destination name)
  set(link ${LUNMERE_STAGE_DIR}/links/${destination}/${name})
  get_filename_component(link_dir ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${link_dir})
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${destination})
endfunction()

# Compressed documents, without a time stamp in the gzip header (reproducible).
function(lunmere_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
file(MAKE_DIRECTORY ${LUNMERE_STAGE_DIR})
lunmere_gzip(${LUNMERE_PACKAGING_DIR}/lunmere.6 ${LUNMERE_STAGE_DIR}/lunmere.6.gz)
lunmere_gzip(${LUNMERE_PACKAGING_DIR}/changelog ${LUNMERE_STAGE_DIR}/changelog.gz)
add_custom_target(lunmere_install_docs ALL
  DEPENDS ${LUNMERE_STAGE_DIR}/lunmere.6.gz ${LUNMERE_STAGE_DIR}/changelog.gz)

install(TARGETS lunmere RUNTIME DESTINATION libexec/lunmere PERMISSIONS ${LUNMERE_PROGRAM_PERMISSIONS})
install(DIRECTORY ${LUNMERE_DATA_DIR}/ DESTINATION share/lunmere
        FILE_PERMISSIONS ${LUNMERE_FILE_PERMISSIONS})
lunmere_install_link(../../share/lunmere libexec/lunmere Lunmere)
lunmere_install_link(../libexec/lunmere/lunmere bin lunmere)
install(TARGETS lunmere-idle RUNTIME DESTINATION libexec/lunmere
        PERMISSIONS ${LUNMERE_PROGRAM_PERMISSIONS})
lunmere_install_link(../libexec/lunmere/lunmere-idle bin lunmere-idle)
# The autostart entry belongs in /etc for the package (prefix /usr) and in <prefix>/etc
# otherwise; the prefix is only known at install time (cmake --install --prefix, CPack).
install(CODE "set(lunmere_autostart_entry \"${LUNMERE_PACKAGING_DIR}/lunmere-idle.desktop\")")
install(CODE [[
  if(CMAKE_INSTALL_PREFIX MATCHES "(^|/)usr/?$")
    get_filename_component(lunmere_etc "${CMAKE_INSTALL_PREFIX}/../etc" ABSOLUTE)
  else()
    set(lunmere_etc "${CMAKE_INSTALL_PREFIX}/etc")
  endif()
  file(INSTALL DESTINATION "${lunmere_etc}/xdg/autostart" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       FILES "${lunmere_autostart_entry}")
]])
lunmere_install_link(../lunmere/lunmere libexec/xscreensaver lunmere)
install(FILES ${LUNMERE_PACKAGING_DIR}/lunmere.xml DESTINATION share/xscreensaver/config
        PERMISSIONS ${LUNMERE_FILE_PERMISSIONS})
install(PROGRAMS ${LUNMERE_PACKAGING_DIR}/saver_lunmere DESTINATION libexec/xsecurelock
        PERMISSIONS ${LUNMERE_PROGRAM_PERMISSIONS})
install(FILES ${LUNMERE_STAGE_DIR}/lunmere.6.gz DESTINATION share/man/man6
        PERMISSIONS ${LUNMERE_FILE_PERMISSIONS})
lunmere_install_link(lunmere.6.gz share/man/man6 lunmere-idle.6.gz)
install(FILES ${LUNMERE_PACKAGING_DIR}/copyright ${LUNMERE_STAGE_DIR}/changelog.gz
        DESTINATION share/doc/lunmere PERMISSIONS ${LUNMERE_FILE_PERMISSIONS})

# The Debian package: lunmere_<version>_amd64.deb, library dependencies from
# dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lunmere)
set(CPACK_PACKAGE_VERSION ${LUNMERE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "The Lunmere developers <developers@lunmere.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D night-scene screen saver with music")
set(CPACK_PACKAGE_DESCRIPTION "A night in the woods: a turning sky with clouds and stars under a dark
blue-green fog, a drifting moon, four groves of swaying trees laid out anew
on every start, a looping music track and night sounds around the viewer.

It runs as an XScreenSaver hack (one copy per monitor, one of them plays the
sound), as an xsecurelock saver, or full screen by hand with lunmere /s.
lunmere-idle starts it when the session has been idle, on X11 and on Wayland
desktops (GNOME, KDE Plasma, sway), from the desktop's own idle notice.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | xsecurelock")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${LUNMERE_PACKAGING_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)
