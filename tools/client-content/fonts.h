// The fonts made from world/client/glyphs.txt, for the archives and for the
// pictures that carry text (title, logo, labels).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "content.h"

bool fonts_load(const std::string& world_dir);
const std::vector<uint8_t>& font_blob(int font);          // fonts 0..7
int font_text_width(int font, const std::string& text);
void font_draw(image* im, int font, const std::string& text, int x, int baseline, uint32_t rgb);

// Pictures drawn in art.cpp.
image logo_image();
