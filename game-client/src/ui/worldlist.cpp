/*
 * Reads the worlds into one global table, shows them on a login panel and copies the chosen one's
 * address and key texts into fen. Building the panel loads the table, fills the list and picks a
 * starting world; after that the input step passes clicks on to the same choosing function. A list
 * row and its table index are the same number, which is why a hovered row can be used directly as
 * a choice. Choosing only sets fields and opens no connection.
 */
#include "ui/worldlist.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "fenclient.h"
#include "options.h"
#include "panel.h"
#include "surface.h"
#include "utility.h"

world_entry world_entries[WORLD_ENTRIES];

const world_entry WORLD_LOCAL = {
    "localhost",
    "127.0.0.1",
    43594,
    "9c4e17a2b8d05f36e1c94a7b2d08f5e3c61a9b4d7e20f85c3a6d91b4e7f02c58",
    "a3f19c5e2b7d40e8c16f9a3d5b2e84c07f1a6d93e5b28c4f0a7d1e96c3b5f82a4e0d7c19b6f3a58e2d4c07b91f6e3a5d8c2b47e0f19a6c3d5b8e24f07a1c9d6e",
};

namespace {

// Lets unique_ptr close the file on each way out of load_worlds. unique_ptr skips its deleter for
// null, so a failed fopen never reaches fclose.
struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool is_small(const fenclient* fen)
{
    const int w = fen->surface ? fen->surface->width : fen->width;
    const int h = fen->surface ? fen->surface->height : fen->height;
    return w < FENCLIENT_WIDTH || h < FENCLIENT_HEIGHT;
}

// A decoration box, a black centred label and an invisible button on one point.
int add_labelled_button(panel* p, int x, int y, int width, int height, const char* label, int font)
{
    panel_add_decoration_box(p, x, y, width, height);
    panel_add_text_centre(p, x, y, label, font, 0);
    // Only the button's handle goes back, as it is the one tested for clicks.
    return panel_add_button(p, x, y, width, height);
}

// Cuts src to size - 1 characters and always terminates, so size must be that of the whole
// destination array.
void copy_field(char* dest, size_t size, const char* src)
{
    std::snprintf(dest, size, "%s", src);
}

} // namespace

int fenclient_world_count()
{
    int n = 0;
    while (n < WORLD_ENTRIES && world_entries[n].name[0]) {
        n++;
    }
    return n;
}

// Entries are five white-space separated fields, read field by field, so a
// line break does not end an entry. At most 255 are read: the table keeps an
// empty entry at its end.
void load_worlds(fenclient* fen)
{
    if (fen->panel_login_worldlist) {
        panel_clear_list(fen->panel_login_worldlist, fen->control_login_worldlist);
    }
    // Blank the whole table first: the list ends at the first empty name, so a shorter file would
    // otherwise leave old worlds showing after its own.
    for (world_entry& e : world_entries) {
        e = {};
    }
    char path[CONFIG_PATH_SIZE];
    get_config_path(WORLDS_FILE, path);
    std::unique_ptr<std::FILE, file_closer> in(std::fopen(path, "r"));
    if (in) {
        for (int i = 0; i < WORLD_FILE_ENTRIES; i++) {
            world_entry& e = world_entries[i];
            // The widths leave room for the terminator in each array, 30 characters in name[32]
            // for one.
            int got = std::fscanf(in.get(), "%30s %60s %d %500s %500s\n", e.name, e.host, &e.port,
                                  e.rsa_exponent, e.rsa_modulus);
            // Stops at the end of the file. An entry that the end cuts short after its host gives
            // 2 and stays, with port 0 and empty key texts.
            if (got < 1) {
                e = {};
                break;
            }
        }
        // A file that opens but holds no entries leaves the table empty; the local entry is only
        // for one that can't be opened.
        return;
    }
    world_entries[0] = WORLD_LOCAL;
    std::unique_ptr<std::FILE, file_closer> out(std::fopen(path, "w"));
    if (!out) {
        return;                              // the entry serves from memory
    }
    for (int i = 0; i < WORLD_ENTRIES && world_entries[i].name[0]; i++) {
        const world_entry& e = world_entries[i];
        std::fprintf(out.get(), "%s %s %d %s %s\n", e.name, e.host, e.port, e.rsa_exponent, e.rsa_modulus);
    }
}

void fenclient_create_worldlist_panel(fenclient* fen)
{
    // Coordinates below come in pairs, small layout first.
    const bool small = is_small(fen);
    if (fen->panel_login_worldlist) {
        panel_destroy(fen->panel_login_worldlist);
        delete fen->panel_login_worldlist;
    }
    auto* p = new panel;
    panel_new(p, fen->surface, WORLDLIST_PANEL_CONTROLS);
    fen->panel_login_worldlist = p;
    panel_add_text_centre(p, small ? 160 : 256, small ? 143 : 218, "Select a world:", 1, 1);
    fen->control_login_worldlist_back =
        add_labelled_button(p, small ? 284 : 476, small ? 216 : 314, 60, 20, "Back", 1);
    fen->control_login_worldlist =
        panel_add_selectable_list(p, small ? 10 : 106, small ? 155 : 230, 250, 170, 0, WORLD_ENTRIES, 1);

    // Loading clears the list through fen, so the new panel and its list handle must already be
    // stored there.
    load_worlds(fen);
    int count = 0;
    // White space separates fields in the file, so names carry '_' there and get their blanks only
    // in memory: "My_World" is listed as "My World".
    for (; count < WORLD_ENTRIES && world_entries[count].name[0]; count++) {
        for (char* c = world_entries[count].name; *c; c++) {
            if (*c == '_') {
                *c = ' ';
            }
        }
        panel_set_list_entry(p, fen->control_login_worldlist, count, world_entries[count].name);
    }
    if (fen->server_host[0]) {
        // A host from the command line, or an earlier choice, stays; a host
        // of its own takes the key of the entry with that host and port.
        if (!fen->server_rsa_modulus[0]) {
            for (int i = 0; i < count; i++) {
                const world_entry& e = world_entries[i];
                if (std::strcmp(e.host, fen->server_host) == 0 && e.port == fen->server_port) {
                    copy_field(fen->server_rsa_exponent, sizeof fen->server_rsa_exponent, e.rsa_exponent);
                    copy_field(fen->server_rsa_modulus, sizeof fen->server_rsa_modulus, e.rsa_modulus);
                    break;
                }
            }
        }
        return;
    }
    int chosen = fen->options ? fen->options->last_world : 0;
    // With three worlds a stored 5 falls back to 0. A negative value passes here and is refused by
    // fenclient_choose_world.
    if (chosen >= count) {
        std::printf("would have been %d\n", chosen);
        chosen = 0;
    }
    fenclient_choose_world(fen, chosen);
}

void fenclient_choose_world(fenclient* fen, int i)
{
    // Checked against the table's size, not the number of worlds; an index outside changes
    // nothing.
    if (i < 0 || i >= WORLD_ENTRIES) {
        return;
    }
    const world_entry& e = world_entries[i];
    copy_field(fen->server_host, sizeof fen->server_host, e.host);
    copy_field(fen->server_rsa_exponent, sizeof fen->server_rsa_exponent, e.rsa_exponent);
    copy_field(fen->server_rsa_modulus, sizeof fen->server_rsa_modulus, e.rsa_modulus);
    std::printf("INFO: Changed world to %s\n", e.name);
    std::fflush(stdout);
    fen->server_port = e.port;
    if (fen->options) {
        fen->options->last_world = i;
    }
    if (fen->panel_login_worldlist) {
        panel_set_active(fen->panel_login_worldlist, fen->control_login_worldlist, i);
    }
}

void fenclient_handle_worldlist_input(fenclient* fen)
{
    panel* p = fen->panel_login_worldlist;
    if (!p) {
        return;
    }
    // The panel must take in the mouse first, since the click and hover queries below read its
    // state.
    panel_handle_mouse(p, fen->mouse_x, fen->mouse_y, fen->mouse_button_down, fen->mouse_button_held,
                       fen->mouse_scroll);
    if (panel_is_clicked(p, fen->control_login_worldlist)) {
        int hovered = panel_get_list_hover(p, fen->control_login_worldlist);
        if (hovered >= 0 && hovered < fenclient_world_count()) {
            fenclient_choose_world(fen, hovered);
        }
    } else if (panel_is_clicked(p, fen->control_login_worldlist_back)) {
        // Back is what leaves this screen; choosing a world keeps the list open.
        fen->login_screen = 0;
    }
}
