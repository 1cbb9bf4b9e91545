# Links a program from the saver's subsystem libraries with one platform implementation
# (the X11 layer or the test double) and one sound library (the real one or a recorder).
# The subsystems call each other both ways, so they are linked as one rescanned group.
# --exclude-libs keeps our rand/srand private: shared libraries (the engine, GL) keep
# drawing from the C library's generator, never from the saver's.
function(lunmere_link_saver target platform sound)
  get_property(saver GLOBAL PROPERTY LUNMERE_SAVER_LIBRARIES)
  list(APPEND saver ${platform} ${sound})
  list(JOIN saver "," group)
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${group}>" irrlicht_engine)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
endfunction()
