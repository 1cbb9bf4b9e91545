# Wayland protocol code made with wayland-scanner from the XML that Debian's
# wayland-protocols and plasma-wayland-protocols ship.
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
find_package(PlasmaWaylandProtocols REQUIRED)

# Client code for a protocol, in <current binary dir>/protocols: <name>-client-protocol.h
# and <name>-protocol.c; appends both to protocol_sources. The tests use it too.
function(lunmere_wayland_protocol name xml)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/protocols)
  file(MAKE_DIRECTORY ${out})
  add_custom_command(
    OUTPUT ${out}/${name}-client-protocol.h ${out}/${name}-protocol.c
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}/${name}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}/${name}-protocol.c
    DEPENDS ${xml} VERBATIM)
  set(protocol_sources ${protocol_sources} ${out}/${name}-client-protocol.h
      ${out}/${name}-protocol.c PARENT_SCOPE)
endfunction()
