# The saver's own sources read the same on every platform: where a piece differs, the
# folder holds one file per platform, <name>_x11.cpp and <name>_windows.cpp, and the build
# takes the one for LUNMERE_PLATFORM (as irrklang/ takes its back end).
if(WIN32)
  set(LUNMERE_PLATFORM windows)
else()
  set(LUNMERE_PLATFORM x11)
endif()
set(LUNMERE_PLATFORMS x11 windows)

# The .cpp files of the calling folder, without the other platforms' files, in `out`.
function(lunmere_folder_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(platform IN LISTS LUNMERE_PLATFORMS)
    if(NOT platform STREQUAL LUNMERE_PLATFORM)
      list(FILTER sources EXCLUDE REGEX "_${platform}\\.cpp$")
    endif()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Builds the calling folder's sources for this platform as the static library `name`, one
# of the libraries the saver programs are linked from (lunmere_link_saver).
function(lunmere_saver_library name)
  lunmere_folder_sources(sources)
  add_library(${name} STATIC ${sources})
  set_property(GLOBAL APPEND PROPERTY LUNMERE_SAVER_LIBRARIES ${name})
endfunction()

# The saver, the same on every platform: its folders (each one library), the platform
# layer and the sound library, and the sources of the program itself. The top-level
# build calls this once the engine's and the codecs' targets are defined.
set(LUNMERE_SAVER_FOLDERS shell data scene frame audio)
set(LUNMERE_SAVER_SOURCES ${CMAKE_SOURCE_DIR}/resources/version.cpp)
macro(lunmere_add_saver_folders)
  add_subdirectory(platform)
  add_subdirectory(irrklang)
  foreach(folder IN LISTS LUNMERE_SAVER_FOLDERS)
    add_subdirectory(${folder})
  endforeach()
endmacro()
