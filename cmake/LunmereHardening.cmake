# Debian's hardening flags for the Linux build, as dpkg-buildflags gives them to Debian's
# own packages: _FORTIFY_SOURCE, the stack protector, format-string checks, full RELRO and
# immediate binding (bind-now); executables are position independent (PIE). The
# optimisation and debug flags stay those of the build type.
find_program(LUNMERE_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

# lunmere_buildflags(FLAG VAR): the hardening part of dpkg-buildflags' FLAG (CPPFLAGS,
# CFLAGS, CXXFLAGS or LDFLAGS) as a list.
function(lunmere_buildflags flag var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
      "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
      "DEB_${flag}_MAINT_STRIP=-g -O2"
      ${LUNMERE_DPKG_BUILDFLAGS} --get ${flag}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${var} ${flags} PARENT_SCOPE)
endfunction()

lunmere_buildflags(CPPFLAGS LUNMERE_HARDENING_CPPFLAGS)
lunmere_buildflags(CFLAGS LUNMERE_HARDENING_CFLAGS)
lunmere_buildflags(CXXFLAGS LUNMERE_HARDENING_CXXFLAGS)
lunmere_buildflags(LDFLAGS LUNMERE_HARDENING_LDFLAGS)
message(STATUS "Hardening: ${LUNMERE_HARDENING_CPPFLAGS} ${LUNMERE_HARDENING_CXXFLAGS} ${LUNMERE_HARDENING_LDFLAGS}")

add_compile_options(${LUNMERE_HARDENING_CPPFLAGS}
                    "$<$<COMPILE_LANGUAGE:C>:${LUNMERE_HARDENING_CFLAGS}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${LUNMERE_HARDENING_CXXFLAGS}>")
add_link_options(${LUNMERE_HARDENING_LDFLAGS})

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
