// Steps of the render shared by the scene's files; not for callers.
#pragma once

#include "scene.h"

// The texture a textured fill draws (a number at or past the count draws
// texture 0), made resident; -1 when none can be drawn.
int scene_texture_of(scene* s, int fill);
// Perspective-correct texture fill of the scanned polygon.
void scene_texture_fill(scene* s, const scene_polygon* p, int texture);
// Mouse test of a scanned face polygon.
void scene_pick_face(scene* s, game_model* model, int face);
