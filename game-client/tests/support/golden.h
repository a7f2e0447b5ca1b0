// Golden images for the client's drawing tests.
//
// A golden is an 8-bit RGB PNG in game-client/tests/golden/NAME.png, written
// by this helper and looked at by a person before it is committed.
//
//   EXPECT_TRUE(golden_match("panel_controls", fb));
//
// golden_match compares a framebuffer (0x00RRGGBB words) with its golden.
// With UPDATE_GOLDEN=1 in the environment it (re)writes the golden and passes.
// Otherwise a missing golden or any different pixel fails, naming the first
// difference and the count, and writes the actual picture to
// BUILD/golden-actual/NAME.png for review.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine_services.h"

// Writes pixels as an 8-bit RGB PNG (the high byte of each word is ignored).
bool golden_write_png(const std::string& path, const uint32_t* pixels, int width, int height);
// Reads an 8-bit RGB or RGBA, non-interlaced PNG into 0x00RRGGBB words.
bool golden_read_png(const std::string& path, std::vector<uint32_t>* pixels, int* width,
                     int* height);

::testing::AssertionResult golden_match(const char* name, const uint32_t* pixels, int width,
                                        int height);
::testing::AssertionResult golden_match(const char* name, const framebuffer& fb);
