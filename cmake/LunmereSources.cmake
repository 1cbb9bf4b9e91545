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
