// The client record, its defaults, the command line and start-up.
#include "fenclient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "model.h"
#include "options.h"
#include "packet_stream.h"
#include "platform.h"
#include "panel.h"
#include "scene.h"
#include "surface.h"
#include "ui/design.h"
#include "ui/login.h"
#include "ui/menu.h"
#include "ui/stats.h"
#include "ui/worldlist.h"
#include "utility.h"
#include "world.h"

namespace {

// Builds, resets, resizes and frees the one client record that the rest of the client works on.
// fenclient_main fills the shared tables, sets the record's defaults, applies the command line,
// opens the window and puts a surface over its framebuffer before it enters the loop. When the
// framebuffer changes, fenclient_screen_changed points the surface and scene at the new pixels,
// then rebuilds and places the panels. Surface, scene and host.screen share one pixel buffer, so
// they have to be updated together.
constexpr unsigned RANDOM_SEED = 0x5eed1e55u;   // the same at every start
constexpr const char* WINDOW_TITLE = "Duskhaven";

// Fits platform_ticks to fenclient_clock_fn. The record goes unused here; the parameter lets a
// replacement clock reach its client.
uint32_t platform_clock(fenclient*)
{
    return platform_ticks();
}

void platform_sleep(fenclient*, int milliseconds)
{
    platform_delay(milliseconds);
}

} // namespace

// Kept outside the record, so hooks already registered survive the wipe in fenclient_new.
fenclient_extras fenclient_extra_hooks;

fenclient::~fenclient()
{
    if (packet_stream) {
        packet_stream_close(packet_stream);
        delete packet_stream;
    }
    fenclient_destroy_login_panels(this);
    fenclient_destroy_appearance_panel(this);
    // The world list is freed here because fenclient_destroy_login_panels leaves it alone;
    // fenclient_screen_changed treats the two separately as well.
    for (panel* p : {panel_quests, panel_magic, panel_social, panel_login_worldlist, panel_message_tabs}) {
        if (p) {
            panel_destroy(p);
            delete p;
        }
    }
    fenclient_free_world_view(this);
    fenclient_menu_free(this);
    for (game_model*& m : game_models) {
        if (m) {
            game_model_destroy(m);
            delete m;
            m = nullptr;
        }
    }
    if (world) {
        // Has to run while the world still exists, as the delete below frees only the record
        // itself.
        world_reset(world, 0);   // the region's chunk models
    }
    delete world;
    if (scene) {
        std::free(scene->scanlines);
        delete scene;
    }
    delete surface;
    delete[] quest_complete;
    std::free(welcome_last_host);   // the welcome box's text of the last address
    for (panel* p : additional_options) {
        if (p) {
            panel_destroy(p);
            delete p;
        }
    }
    // The host holds pointers to two fields of this record, so it goes after the objects that may
    // read them through the host.
    delete options;
}

// The record must already be constructed, because its destructor runs first and frees what an
// earlier use left. Calling this again therefore resets a used record at the same address, and
// pointers to its host stay valid.
void fenclient_new(fenclient* fen)
{
    // every field to its zero default, in place: the record is large
    fen->~fenclient();
    new (fen) fenclient;
    fen->host.client = fen;
    fen->host.log = platform_log;
    fen->host.ticks_ms = platform_ticks;
    fen->clock = platform_clock;
    fen->sleep = platform_sleep;

    fen->sleep_marker_sent = 1;
    fen->target_frame_ms = 20;
    fen->loading_step = 1;
    fen->width = FENCLIENT_WIDTH;
    fen->height = FENCLIENT_HEIGHT;
    fen->camera_direction = 1;
    fen->camera_angle = 128;
    fen->loaded_plane = -1;

    fen->options = new options{};
    options_new(fen->options);
    options_load(fen->options);
    // The engine gets the addresses, not copies, so a later change to either option reaches it
    // without another call.
    fen->host.ran_target_fps = &fen->options->ran_target_fps;
    fen->host.scroll_drag_outside = &fen->options->scroll_drag_outside;

    // Read from the options, so it has to follow options_load.
    fen->camera_zoom = fen->options->zoom_camera ? 750 : 550;
    fen->selected_spell = -1;
    fen->selected_item = -1;
    fenclient_menu_reserve(fen, MENU_START_CAPACITY);
    fen->quest_complete = new uint8_t[FENCLIENT_MAX_QUESTS]{};

    fen->appearance_type = 1;
    fen->appearance_body = 1;
    fen->appearance_hair_colour = 2;
    fen->appearance_top_colour = 8;
    fen->appearance_bottom_colour = 14;

    fen->bank_capacity = 48;
    fen->bank_selected_slot = -1;
    fen->bank_selected_item = -2;

    fen->sprite_media = SPRITE_MEDIA;
    fen->sprite_util = SPRITE_UTIL;
    fen->sprite_item = SPRITE_ITEM;
    fen->sprite_login_background = SPRITE_LOGIN_BACKGROUND;
    fen->sprite_projectile = SPRITE_PROJECTILE;
    fen->sprite_texture = SPRITE_TEXTURE;
    fen->sprite_texture_world = SPRITE_TEXTURE_WORLD;
    fen->host.sprite_util = fen->sprite_util;
    fen->host.sprite_item = fen->sprite_item;
}

// Call after fenclient_new, which creates the options and would wipe the host and port. An empty
// first word keeps the members value loaded from the options file.
void fenclient_read_arguments(fenclient* fen, int argc, char** argv)
{
    if (argc > 1 && argv[1][0] != '\0')
        fen->options->members = std::strcmp(argv[1], "members") == 0 ? 1 : 0;
    if (argc > 2) {
        std::snprintf(fen->server_host, sizeof fen->server_host, "%s", argv[2]);
        // Set before the third word is looked at, so that a given port replaces it.
        fen->server_port = FENCLIENT_DEFAULT_PORT;
    }
    if (argc > 3)
        fen->server_port = std::atoi(argv[3]);
}

void fenclient_build_tables()
{
    // the one generator behind the login's seeded words and the engine's few
    // random choices; nothing reseeds it
    utility_srand(RANDOM_SEED);
    init_sin_cos_tables();
    surface_global_init();
    world_init_terrain_colours();
    init_stats_tables();
}

int fenclient_main(int argc, char** argv)
{
    fenclient_build_tables();

    auto* fen = new fenclient;   // lives until the process ends
    fenclient_new(fen);
    utility_set_host(&fen->host);
    fenclient_read_arguments(fen, argc, argv);

    fenclient_start_application(fen, WINDOW_TITLE);
    fenclient_create_surfaces(fen);
    fenclient_create_surface(fen);

    log_info("Started application\n");
    fenclient_run(fen);
    return 0;
}

void fenclient_create_surface(fenclient* fen)
{
    // Takes its size from host.screen, so the framebuffer must exist by now.
    fen->surface = new surface;
    surface_new(fen->surface, fen->host.screen.width, fen->host.screen.height, FENCLIENT_SPRITE_SLOTS,
                &fen->host);
    surface_set_bounds(fen->surface, 0, 0, fen->host.screen.width, fen->host.screen.height);
}

void fenclient_screen_changed(fenclient* fen)
{
    // The framebuffer is made before the surface at start-up. Nothing needs repointing then, as
    // fenclient_create_surface reads host.screen itself.
    if (!fen->surface)
        return;
    fen->surface->pixels = fen->host.screen.pixels;
    fen->surface->width = fen->host.screen.width;
    fen->surface->height = fen->host.screen.height;
    surface_reset_bounds(fen->surface);
    if (fen->scene) {
        std::free(fen->scene->scanlines);
        fen->scene->scanlines = nullptr;
        // The scene leaves out the bottom 12 rows: a surface 346 high gives it 334.
        scene_set_bounds(fen->scene, fen->surface->width, fen->surface->height - 12);
        fen->scene->raster = fen->surface->pixels;
    }

    // the panels that depend on the size are made again once the game has them
    if (fen->panel_login_worldlist) {
        panel_destroy(fen->panel_login_worldlist);
        delete fen->panel_login_worldlist;
        fen->panel_login_worldlist = nullptr;
        fenclient_create_worldlist_panel(fen);
    }
    // The welcome panel stands for the whole login group, which is destroyed and made again
    // together.
    if (fen->panel_login_welcome) {
        fenclient_destroy_login_panels(fen);
        fenclient_create_login_panels(fen);
    }
    if (fen->panel_appearance) {
        fenclient_destroy_appearance_panel(fen);
        fenclient_create_appearance_panel(fen);
    }
    // Comes last, because the panels just made again need their offsets too.
    fenclient_place_panels(fen);
}

// The login and design panels centre a 512 x 346 area (320 x 240 when the
// surface is smaller); the chat keeps to the bottom, the side lists to the
// right.
void fenclient_place_panels(fenclient* fen)
{
    const int w = fen->surface->width;
    const int h = fen->surface->height;
    // Both sides must fit. At 1024 x 692 the offsets are 256 and 173; at 400 x 300 the small area
    // applies, giving 40 and 30.
    const bool large = w >= FENCLIENT_WIDTH && h >= FENCLIENT_HEIGHT;
    const int x = large ? w / 2 - 256 : w / 2 - 160;
    const int y = large ? h / 2 - 173 : h / 2 - 120;
    for (panel* p : {fen->panel_login_welcome, fen->panel_login_new_user, fen->panel_login_worldlist,
                     fen->panel_login_existing_user, fen->panel_appearance}) {
        if (p) {
            p->offset_x = x;
            p->offset_y = y;
        }
    }
    for (panel* p : fen->additional_options) {
        if (p) {
            p->offset_x = w / 2 - 256;
            p->offset_y = h / 2 - 173;
        }
    }
    // Negative on a short surface, which lifts the chat to the new bottom edge: a height of 240
    // gives -106.
    if (fen->panel_message_tabs)
        fen->panel_message_tabs->offset_y = h - FENCLIENT_HEIGHT;
    for (panel* p : {fen->panel_magic, fen->panel_social})
        if (p)
            p->offset_x = w - FENCLIENT_WIDTH;
}

// Each call overwrites sound_pcm, so use the samples before decoding another sound. A missing
// entry returns 0 and leaves the buffer as it was.
int fenclient_decode_sound(fenclient* fen, const char* name)
{
    char entry[256];
    std::snprintf(entry, sizeof entry, "%s.pcm", name);
    size_t length = 0;
    uint8_t* bytes = load_data(entry, 0, fen->sounds_archive.data.get(), fen->sounds_archive.length, &length);
    if (!bytes)
        return 0;
    // a sound longer than the buffer is cut at its end
    const size_t count = length < FENCLIENT_SOUND_SAMPLES ? length : FENCLIENT_SOUND_SAMPLES;
    // Clears what a longer earlier sound left past the new end.
    std::memset(fen->sound_pcm, 0, sizeof fen->sound_pcm);
    // Each u-law byte becomes one 16-bit sample, so the byte count is also the sample count: 8000
    // bytes last one second at 8 kHz.
    ulaw_decode(count, bytes, fen->sound_pcm);
    std::free(bytes);
    return static_cast<int>(count);
}
