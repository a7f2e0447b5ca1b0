// The sleep screen: "ZZZ" marks drifting over the fading last frame, the
// fatigue, the server's word picture and the word being typed. Enter sends
// the word; a click on the strip under the picture asks for another one.
#pragma once

struct fenclient;

constexpr int SLEEP_FATIGUE_MAX = 750;

// One frame of the sleep screen, presented.
void fenclient_draw_sleep(fenclient* fen);
// One update step of sleep input: the typed line (or one of the two
// connection commands) and a press on the strip under the picture.
void fenclient_handle_sleep_input(fenclient* fen);
