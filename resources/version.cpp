// Version information of the executable, readable with `strings` or `what`.
extern "C" const char lunmereVersion[] = "@(#) Lunmere 1.0.0 - 3D night-scene screen saver";
