// The scene's one process-wide record.
#include "scene/scene_state.h"

SceneState sceneState;
