# The Windows build (cross-compiled with mingw-w64): Lunmere.scr from the same shell, scene,
# frame and audio sources on the real Win32 API, self-contained (static run-time, static
# engine and codecs). LUNMERE_WIN_PREFIXES lists the library prefixes that
# tools/setup-windows.sh built.
foreach(prefix IN LISTS LUNMERE_WIN_PREFIXES)
  if(EXISTS ${prefix}/lib/libIrrlicht.a)
    set(IRRLICHT_WIN ${prefix})
  endif()
  list(APPEND LUNMERE_WIN_INCLUDES ${prefix}/include)
endforeach()
if(NOT IRRLICHT_WIN)
  message(FATAL_ERROR "LUNMERE_WIN_PREFIXES has no Irrlicht build; run tools/build-windows.sh")
endif()
function(lunmere_win_library name file)
  find_library(${name} ${file} PATHS ${LUNMERE_WIN_PREFIXES} PATH_SUFFIXES lib
               NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
endfunction()
lunmere_win_library(WIN_PNG libpng.a)
lunmere_win_library(WIN_Z libz.a)
lunmere_win_library(WIN_VORBISFILE libvorbisfile.a)
lunmere_win_library(WIN_VORBIS libvorbis.a)
lunmere_win_library(WIN_OGG libogg.a)

add_library(irrlicht_engine INTERFACE)
target_include_directories(irrlicht_engine SYSTEM INTERFACE ${IRRLICHT_WIN}/include)
target_compile_definitions(irrlicht_engine INTERFACE _IRR_STATIC_LIB_)
target_link_libraries(irrlicht_engine INTERFACE ${IRRLICHT_WIN}/lib/libIrrlicht.a ${WIN_PNG} ${WIN_Z}
                      gdi32 winmm user32)

add_library(lunmere_vorbis INTERFACE)
target_include_directories(lunmere_vorbis SYSTEM INTERFACE ${LUNMERE_WIN_INCLUDES})
target_link_libraries(lunmere_vorbis INTERFACE ${WIN_VORBISFILE} ${WIN_VORBIS} ${WIN_OGG})

include_directories(${CMAKE_SOURCE_DIR})
# No MinGW run-time DLLs: the C++ and GCC run-times and winpthreads are linked in.
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)

set(LUNMERE_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(LUNMERE_DATA_DIR ${LUNMERE_BIN_DIR}/Lunmere)
file(MAKE_DIRECTORY ${LUNMERE_DATA_DIR})

include(cmake/LunmereLink.cmake)
lunmere_add_saver_folders()

# The icon comes from the Linux build's generator (tools/icon), in LUNMERE_ICON_DIR.
set_property(SOURCE resources/lunmere.rc APPEND PROPERTY INCLUDE_DIRECTORIES ${LUNMERE_ICON_DIR})
set_property(SOURCE resources/lunmere.rc APPEND PROPERTY OBJECT_DEPENDS ${LUNMERE_ICON_DIR}/lunmere.ico
             ${CMAKE_SOURCE_DIR}/resources/lunmere.manifest)
add_executable(Lunmere WIN32 ${LUNMERE_SAVER_SOURCES} resources/lunmere.rc)
set_target_properties(Lunmere PROPERTIES SUFFIX .scr RUNTIME_OUTPUT_DIRECTORY ${LUNMERE_BIN_DIR})
lunmere_link_saver(Lunmere lunmere_platform_win32 lunmere_irrklang)
# WinMain lives in the shell's library; the run-time's start-up asks for it only after the
# libraries were searched, so it is asked for up front.
target_link_options(Lunmere PRIVATE -Wl,-u,WinMain)

# Small Windows programs the tests run under Wine.
add_subdirectory(tests/windows/programs)
