// The generated pictures of the interface, the items and the title.
#pragma once

#include <string>
#include <vector>

#include "content.h"
#include "draw.h"

struct world_definitions;

image item_picture(const std::string& kind, uint32_t colour, uint32_t seed);
std::vector<sprite_family> media_families(const world_definitions& d);
image font_big_text(const std::string& text, int cap, int bold);   // fonts.cpp
