// Flat colours that can stand in for some textures as a face's fill.
#pragma once

// 1 when the texture has a flat colour, else 0.
int has_texture_flat_colour(int texture_id);
// The texture's flat colour as a (negative) face fill; any other id comes
// back as it is, so the face keeps its texture.
int get_texture_flat_colour(int texture_id);
