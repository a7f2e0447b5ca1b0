// The Additional options window: four tabs of checkboxes and number inputs,
// each control bound to one field of the options record. Any left click in
// the window takes the shown tab's values; "Save and close" also writes the
// file; two links reset to a preset through the confirm dialog.
#pragma once

#include <cstdint>

struct fenclient;
struct panel;
struct option_binding;

constexpr int ADDITIONAL_OPTIONS_TABS = 4;

// Builds the four tabs from the options (once, at start-up).
void fenclient_create_additional_options(fenclient* fen);
// Frees the four tabs.
void fenclient_destroy_additional_options(fenclient* fen);
// The shown tab's panel, or null for a tab outside 0..3.
panel* fenclient_get_additional_options_panel(fenclient* fen);
// The shown tab's bindings, or null.
option_binding* fenclient_get_additional_options_bindings(fenclient* fen);
// Loads one tab's controls from the options.
void fenclient_refresh_additional_options_panel(panel* p, const option_binding* b);
// The same for all four tabs (after a preset).
void fenclient_refresh_additional_options(fenclient* fen);
// Takes the shown tab's values into the options; a number the options file
// would refuse leaves its option as it was.
void fenclient_apply_additional_options(fenclient* fen);
void fenclient_draw_additional_options(fenclient* fen);
// One update step of the window's mouse input.
void fenclient_handle_additional_options_input(fenclient* fen);
