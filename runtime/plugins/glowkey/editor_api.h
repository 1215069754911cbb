/* The editor library's calls that the plug-in makes, as C function types: the library exports
 * them with C linkage under these names. Integers are 32-bit, animation ids are the library's,
 * names and paths are C strings. */
#pragma once

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

typedef int PluginCreateAnimationFunction(const char *path, int device_type, int device);
typedef int PluginGetRGBFunction(int red, int green, int blue); /* the packed colour */
typedef void PluginMakeBlankFramesFunction(int animation, int frame_count, float duration, int color);
typedef void PluginPlayAnimationLoopFunction(int animation, bool loop);
typedef void PluginSaveAnimationFunction(int animation, const char *path);
typedef void PluginCloseAnimationFunction(int animation);
typedef int PluginGetAnimationFunction(const char *path); /* the id of the animation of that path */
typedef void PluginTrimFrameFunction(int animation, int frame);
typedef void PluginSetKeyColorRGBFunction(int animation, int frame, int key, int red, int green, int blue);
typedef void PluginSetChromaCustomFlagFunction(int animation, bool flag);
typedef void PluginSetChromaCustomColorAllFramesFunction(int animation);
typedef int PluginOpenAnimationFromMemoryFunction(const unsigned char *data, const char *name);
typedef void PluginPlayAnimationNameFunction(const char *name, bool loop);
typedef void PluginStopAnimationNameFunction(const char *name);
typedef void PluginMultiplyIntensityAllFramesRGBNameFunction(const char *name, int red, int green, int blue);
typedef void PluginAddNonZeroAllKeysAllFramesNameFunction(const char *source, const char *target);
typedef void PluginCloseAllFunction(void);
typedef bool PluginIsInitializedFunction(void);
typedef int PluginUninitFunction(void);

#ifdef __cplusplus
}
#endif
