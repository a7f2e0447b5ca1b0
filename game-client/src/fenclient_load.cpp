// The progress screen, the loaders that turn archive entries into engine
// objects, and the start of the game.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "fenclient.h"
#include "game_data.h"
#include "model.h"
#include "scene.h"
#include "panel.h"
#include "surface.h"
#include "options.h"
#include "ui/chat.h"
#include "platform.h"
#include "ui/design.h"
#include "ui/login.h"
#include "ui/additional_options.h"
#include "ui/worldlist.h"
#include "utility.h"
#include "world.h"

namespace {

// Reads the game's archives and builds from them the fonts, definitions, sprites, textures, models
// and maps that the client runs on. Each loader makes an archive name from a version option, takes
// named entries out of it and hands the bytes to the surface, scene or model code, which fills
// slots counted from fixed bases. Damaged data ends the process, while many missing entries are
// only logged or passed over. fenclient_start_game sets the order: definitions come first because
// their counts drive the later loaders, and the scene and world must exist before textures and
// maps are attached to them.
constexpr int BAR_COLOUR = 0x848484;
constexpr int TEXT_COLOUR = 0xC6C6C6;

// The position in this list is the font number used when drawing, so the order matters: 2 is
// "h12p.tf" and 3 is "h13b.tf".
constexpr const char* FONT_NAMES[] = {"h11p.tf", "h12b.tf", "h12p.tf", "h13b.tf",
                                      "h14b.tf", "h16b.tf", "h20b.tf", "h24b.tf"};

// The 2D media sprites by their place after sprite_media.
enum class media_when { always, packed_old, not_lowmem, packed_new };
// frames serves the packed form and columns with rows the TGA form. Rows marked packed_new have no
// sheet layout, since the TGA branch skips them.
struct media_sprite {
    int offset;
    const char* name;
    int frames;
    int columns;   // TGA sheet
    int rows;
    media_when when;
};
// Offsets must leave room for the frames before them: "icon" at 14 has 8 frames and fills 14 to
// 21, so "hbar" starts at 22. fenclient_load_media repeats some of these offsets as plain numbers,
// which have to change together with the table.
constexpr media_sprite MEDIA_SPRITES[] = {
    {0, "inv1", 1, 1, 1, media_when::packed_old},    {1, "inv2", 6, 1, 6, media_when::always},
    {9, "bubble", 1, 1, 1, media_when::always},      {10, "duskhaven", 1, 1, 1, media_when::not_lowmem},
    {11, "splat", 3, 3, 1, media_when::always},      {14, "icon", 8, 4, 2, media_when::always},
    {22, "hbar", 1, 1, 1, media_when::not_lowmem},   {23, "hbar2", 1, 1, 1, media_when::always},
    {24, "compass", 1, 1, 1, media_when::always},    {25, "buttons", 2, 1, 2, media_when::always},
    {27, "labels", 6, 0, 0, media_when::packed_new}, {33, "inv3", 6, 0, 0, media_when::packed_new},
    {39, "message", 1, 0, 0, media_when::packed_new}, {40, "keyboard", 1, 0, 0, media_when::packed_new},
};
struct util_sprite {
    int offset;
    const char* name;
    int frames;
};
constexpr util_sprite UTIL_SPRITES[] = {{0, "scrollbar", 2}, {2, "corners", 4}, {6, "arrows", 2}};

constexpr int ITEM_SHEET = 30;                 // item pictures to a sheet
// Room for item pictures is the distance to the next block of sprite slots. Writing more would run
// into the login backgrounds, which is why the counts are checked before loading.
constexpr int ITEM_SLOTS = SPRITE_LOGIN_BACKGROUND - SPRITE_ITEM;
constexpr int PROJECTILE_SLOTS = SPRITE_TEXTURE - SPRITE_PROJECTILE;
constexpr int ANIMATION_SLOTS = SPRITE_MINIMAP - SPRITE_ANIMATION;

constexpr const char* TGA_ANIMATIONS[] = {"camel", "bat", "battleaxe", "bear", "fbody1", "fhead1",
                                          "fplatemailtop", "head1", "head2", "head3", "head4",
                                          "platemailtop", "staff", "body1"};

constexpr const char* ANIMATED_MODELS[] = {
    "torcha2", "torcha3", "torcha4", "skulltorcha2", "skulltorcha3", "skulltorcha4", "firea2",
    "firea3", "fireplacea2", "fireplacea3", "firespell2", "firespell3", "lightning2", "lightning3",
    "clawspell2", "clawspell3", "clawspell4", "clawspell5", "spellcharge2", "spellcharge3"};

struct c_free {
    void operator()(uint8_t* p) const { std::free(p); }
};
// An archive entry, malloc'd by load_data.
struct entry {
    // Owns the bytes and releases them with free, not delete, because they come from malloc. Code
    // that keeps a pointer into them must take over the ownership, as the font loader does.
    std::unique_ptr<uint8_t, c_free> data;
    size_t length = 0;
    explicit operator bool() const { return data != nullptr; }
};

// Gives an empty entry when the archive itself is absent, so callers need just one test for both a
// missing archive and a missing name.
entry take(const char* name, const fenclient_archive& archive)
{
    entry e;
    if (archive.data)
        e.data.reset(load_data(name, 0, archive.data.get(), archive.length, &e.length));
    return e;
}

// Reads options without a null check, as members does, so the options must be set before any
// loader runs. Only the progress screen copes without them.
bool lowmem(const fenclient* fen)
{
    return fen->options->lowmem != 0;
}

bool members(const fenclient* fen)
{
    return fen->options->members != 0;
}

// Ends the process, so code after a call can rely on the data having parsed.
[[noreturn]] void bad_data(const char* what)
{
    log_error("Unable to load %s\n", what);
    std::exit(1);
}

// A sprite pack of the media archive into its slots; a missing entry leaves
// the slots empty, a broken one stops the client.
void parse_packed(fenclient* fen, const char* name, int first, int frames, const fenclient_archive& archive,
                  const entry& index)
{
    char file[64];
    std::snprintf(file, sizeof file, "%s.dat", name);
    entry e = take(file, archive);
    if (!e) {
        log_error("missing sprite \"%s\"\n", file);
        return;
    }
    if (surface_parse_sprite(fen->surface, first, e.data.get(), e.length, index.data.get(), index.length,
                             frames) != 0)
        bad_data(file);
}

// A TGA picture or sheet; false when the entry is missing.
bool parse_tga(fenclient* fen, const char* name, int first, int columns, int rows, const fenclient_archive& archive)
{
    // A missing entry is reported by the return value alone, without a log line, because some
    // callers treat it as the normal end of a series of sheets.
    char file[64];
    std::snprintf(file, sizeof file, "%s.tga", name);
    entry e = take(file, archive);
    if (!e)
        return false;
    if (surface_parse_sprite_tga(fen->surface, first, e.data.get(), e.length, columns, rows) != 0)
        bad_data(file);
    return true;
}

// Slots outside the surface's range are passed over, so a range may be given without checking it
// first.
void to_true_colour(fenclient* fen, int first, int count)
{
    for (int i = 0; i < count; ++i)
        if (surface_slot_valid(fen->surface, first + i))
            surface_convert_sprite_to_true_colour(fen->surface, first + i);
}

// The progress screen can be drawn before the fonts are in, and then shows the bar without text.
bool font_loaded(int font)
{
    return font >= 0 && font < SURFACE_FONT_SLOTS && font_slots[font] != nullptr;
}

} // namespace

// The logo over a bar of 277 pixels filled to the percentage, the text and
// two credit lines under it.
void fenclient_draw_loading_progress(fenclient* fen, int percent, const char* text)
{
    surface* s = fen->surface;
    if (!s)
        return;
    const int w = fen->width;
    const int h = fen->height;
    surface_clear(s);
    // The logo is left out in low memory mode and as long as its slot holds no pixels, which is
    // the case until fenclient_load_library has read it.
    if (!(fen->options && fen->options->lowmem) && surface_slot_valid(s, SPRITE_LOGO) &&
        !s->sprite_pixels[SPRITE_LOGO].empty()) {
        surface_draw_sprite(s, w / 2 - 2 - s->sprite_width[SPRITE_LOGO] / 2,
                            h / 2 - 46 - s->sprite_height[SPRITE_LOGO] / 2, SPRITE_LOGO);
    }
    // Half of 277 is 138.5, which centres the bar: at a width of 512 the result is 117.5, cut to
    // 117.
    const int x0 = static_cast<int>(w * 0.5 - 138.5);
    const int y0 = h / 2;
    // The frame is two pixels larger than the bar on each side: 277 + 4 = 281 wide and 20 + 4 = 24
    // high.
    surface_draw_box_edge(s, x0 - 2, y0, 281, 24, BAR_COLOUR);
    surface_draw_box(s, x0, y0 + 2, 277, 20, 0);
    // 2.77 pixels for each percent, cut to whole pixels: 50 percent gives 138. Percentages above
    // 100 would draw past the frame, as nothing limits them here.
    surface_draw_box(s, x0, y0 + 2, static_cast<int>(percent * 2.77), 20, BAR_COLOUR);
    const int cx = s->width / 2;
    const int cy = s->height / 2;
    if (font_loaded(2))
        surface_draw_string_centre(s, text, cx - 1, cy + 16, 2, TEXT_COLOUR);
    if (font_loaded(3)) {
        surface_draw_string_centre(s, "Duskhaven, a small world of our own making", cx - 1, cy + 50, 3, TEXT_COLOUR);
        surface_draw_string_centre(s, "Made by its players, for its players", cx - 1, cy + 64, 3, TEXT_COLOUR);
    }
    surface_present(s);
}

// The fonts and the loading logo.
void fenclient_load_library(fenclient* fen)
{
    const fenclient_archive archive = fenclient_read_archive(fen, "tovik.tvk", "Tovik library", 0);
    if (!lowmem(fen)) {
        entry logo = take("logo.tga", archive);
        if (logo && surface_parse_sprite_tga(fen->surface, SPRITE_LOGO, logo.data.get(), logo.length, 1, 1) != 0)
            bad_data("logo.tga");
    }
    // the surface draws from the font blobs for the life of the client
    static std::unique_ptr<uint8_t, c_free> fonts[std::size(FONT_NAMES)];
    // The first missing font ends the loop, so the fonts after it stay unloaded even if the
    // archive has them.
    for (size_t i = 0; i < std::size(FONT_NAMES); ++i) {
        entry font = take(FONT_NAMES[i], archive);
        if (!font)
            break;
        if (surface_set_font(font.data.get(), static_cast<int>(i), font.length) < 0)
            bad_data(FONT_NAMES[i]);
        // The new blob is registered with the surface before the old one is released by this
        // assignment, so the surface is not left pointing at freed memory. Moving the owner does
        // not move the bytes.
        fonts[i] = std::move(font.data);   // a font loaded before is let go
    }
}

void fenclient_load_config(fenclient* fen)
{
    char name[32];
    std::snprintf(name, sizeof name, "config%d.tvk", fen->options->version_config);
    const fenclient_archive archive = fenclient_read_archive(fen, name, "Configuration", 10);
    if (game_data_load(archive.data.get(), archive.length, fen->options->members, fen->options->version_config) != 0)
        bad_data(name);
    if (fen->options->rename_herblaw_items && fenclient_extra_hooks.config_loaded)
        fenclient_extra_hooks.config_loaded(fen->options->members);
    // The host gets plain pointers into the tables of game_data. They are taken after loading and
    // after the hook has run; a table that is later resized would leave them dangling, so they
    // would have to be set again.
    engine_host& h = fen->host;
    h.items = game_data.items.data();
    h.item_count = game_data.item_count;
    h.tiles = game_data.tiles.data();
    h.tile_count = game_data.tile_count;
    h.walls = game_data.wall_objects.data();
    h.wall_count = game_data.wall_object_count;
    h.objects = game_data.objects.data();
    h.object_count = game_data.object_count;
    h.roofs = game_data.roofs.data();
    h.roof_count = game_data.roof_count;
}

void fenclient_load_media(fenclient* fen)
{
    char name[32];
    const int version = fen->options->version_media;
    std::snprintf(name, sizeof name, "media%d.tvk", version);
    const fenclient_archive archive = fenclient_read_archive(fen, name, "2d graphics", 20);
    // From version 28 on the pictures are packed entries sharing one index.dat; up to 27 each is a
    // TGA sheet of its own.
    const bool packed = version > 27;
    const int media = fen->sprite_media;

    const int items = game_data.item_sprite_count;
    const int projectiles = game_data.projectile_sprite_count;
    // Checked before anything is parsed, because the loops below write as many slots as the
    // definitions ask for.
    if (items > ITEM_SLOTS || projectiles > PROJECTILE_SLOTS) {
        log_error("refused: %d item pictures (room for %d), %d projectiles (room for %d)\n", items, ITEM_SLOTS,
                  projectiles, PROJECTILE_SLOTS);
        std::exit(1);
    }

    if (packed) {
        // Every packed picture in this archive is parsed with the same index, so unlike a single
        // missing picture a missing index is fatal.
        const entry index = take("index.dat", archive);
        if (!index)
            bad_data("index.dat of the 2d graphics");
        for (const media_sprite& m : MEDIA_SPRITES) {
            // In the packed form, versions 28 to 58 take the packed_old rows and 59 onwards the
            // packed_new ones, never both.
            if ((m.when == media_when::packed_old && version >= 59) || (m.when == media_when::packed_new && version <= 58) ||
                (m.when == media_when::not_lowmem && lowmem(fen)))
                continue;
            parse_packed(fen, m.name, media + m.offset, m.frames, archive, index);
        }
        for (const util_sprite& u : UTIL_SPRITES)
            parse_packed(fen, u.name, fen->sprite_util + u.offset, u.frames, archive, index);
        if (projectiles > 0)
            parse_packed(fen, "projectile", fen->sprite_projectile, projectiles, archive, index);
        // Sheets are numbered from 1 and the last may be short: 65 items make objects1 and
        // objects2 with 30 pictures each and objects3 with 5.
        for (int sheet = 1, left = items; left > 0; ++sheet, left -= ITEM_SHEET) {
            char file[32];
            std::snprintf(file, sizeof file, "objects%d", sheet);
            parse_packed(fen, file, fen->sprite_item + ITEM_SHEET * (sheet - 1), left < ITEM_SHEET ? left : ITEM_SHEET,
                         archive, index);
        }
    } else {
        for (const media_sprite& m : MEDIA_SPRITES) {
            // The TGA form has neither of the two packed sets, so only the always rows and,
            // outside low memory mode, the not_lowmem rows remain.
            if (m.when == media_when::packed_new || m.when == media_when::packed_old ||
                (m.when == media_when::not_lowmem && lowmem(fen)))
                continue;
            if (!parse_tga(fen, m.name, media + m.offset, m.columns, m.rows, archive))
                log_error("missing sprite \"%s.tga\"\n", m.name);
        }
        const int util_columns[] = {2, 4, 2};
        for (int i = 0; i < 3; ++i)
            if (!parse_tga(fen, UTIL_SPRITES[i].name, fen->sprite_util + UTIL_SPRITES[i].offset, util_columns[i], 1,
                           archive))
                log_error("missing sprite \"%s.tga\"\n", UTIL_SPRITES[i].name);
        if (!parse_tga(fen, "projectile", fen->sprite_projectile, 3, 1, archive))
            log_error("missing sprite \"projectile.tga\"\n");
        // A sheet is 10 pictures across and 3 down for the first six and a single row after that;
        // each still starts 30 slots after the one before. The first missing sheet ends the series
        // without a log line.
        for (int sheet = 1; ITEM_SHEET * (sheet - 1) < items; ++sheet) {
            char file[32];
            std::snprintf(file, sizeof file, "objects%d", sheet);
            if (!parse_tga(fen, file, fen->sprite_item + ITEM_SHEET * (sheet - 1), 10, sheet <= 6 ? 3 : 1, archive))
                break;
        }
    }

    // Only the pictures that belong to the loaded version are converted: 33 to 38 and 39 for the
    // newer set, slot 0 for the older one.
    if (version > 58) {
        to_true_colour(fen, media + 33, 6);
        to_true_colour(fen, media + 39, 1);
    } else {
        to_true_colour(fen, media + 0, 1);
    }
    to_true_colour(fen, media + 9, 1);
    // 16 slots from 11 reach 26, which covers the splats, icons, bars, compass and buttons in one
    // call.
    to_true_colour(fen, media + 11, 16);
    to_true_colour(fen, fen->sprite_projectile, projectiles);
    to_true_colour(fen, fen->sprite_item, items);
}

namespace {

bool is_tga_animation(const char* name)
{
    for (const char* n : TGA_ANIMATIONS)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

// Where one animation's pictures come from.
struct animation_source {
    // Pointers to archives and indexes held by the caller, which must outlive this object. Sources
    // are cheap to copy, so one animation can use a changed copy for its attack frames.
    const fenclient_archive* main = nullptr;    // E, or T for the TGA names
    const entry* main_index = nullptr;
    const fenclient_archive* members = nullptr; // M, may be empty
    const entry* members_index = nullptr;
    bool tga = false;
};

// Parses the entry "<name><suffix>.<dat|tga>" from the main archive or the
// members one into `frames` slots from `first`; false when it is in neither.
bool load_frames(fenclient* fen, const animation_source& src, const char* name, const char* suffix, int first,
                 int frames)
{
    char file[96];
    std::snprintf(file, sizeof file, "%s%s.%s", name, suffix, src.tga ? "tga" : "dat");
    entry e = take(file, *src.main);
    const entry* index = src.main_index;
    // The main archive wins; the members archive is asked only when the name is not there. The
    // index has to change along with the archive, because a packed entry is parsed with the index
    // it came with.
    if (!e && src.members) {
        e = take(file, *src.members);
        index = src.members_index;
    }
    if (!e)
        return false;
    // In the TGA form the frames lie side by side in one row, so the frame count is passed as the
    // number of columns and no index is needed.
    const int rc = src.tga ? surface_parse_sprite_tga(fen->surface, first, e.data.get(), e.length, frames, 1)
                           : surface_parse_sprite(fen->surface, first, e.data.get(), e.length,
                                                  index ? index->data.get() : nullptr, index ? index->length : 0,
                                                  frames);
    if (rc != 0)
        bad_data(file);
    return true;
}

} // namespace

// Gives each distinct animation name its own block of slots and records the start in first_slot.
// Needs the definitions from fenclient_load_config, and fills the main archive, the optional TGA
// one and the members one before the loop uses them.
void fenclient_load_entities(fenclient* fen)
{
    const int version = fen->options->version_entity;
    const bool tga_option = fen->options->tga_sprites != 0;
    char name[32];
    std::snprintf(name, sizeof name, "entity%d.tvk", version);
    const fenclient_archive e_archive = fenclient_read_archive(fen, name, "people and monsters", 30);
    const entry e_index = take("index.dat", e_archive);
    fenclient_archive t_archive;
    // Versions below 9 are already TGA, so the extra archive is read only when the option asks for
    // TGA pictures on top of a packed version.
    if (tga_option && version >= 9)
        t_archive = fenclient_read_archive(fen, "entity8.tvk", "people and monsters", 37);
    const fenclient_archive& t = version < 9 ? e_archive : t_archive;
    fenclient_archive m_archive;
    entry m_index;
    if (members(fen) && version > 8) {
        std::snprintf(name, sizeof name, "entity%d.mem", version);
        m_archive = fenclient_read_archive(fen, name, "member graphics", 45);
        m_index = take("index.dat", m_archive);
    }
    // Null when no members archive was read, which makes load_frames skip the second lookup.
    const fenclient_archive* m = m_archive.data ? &m_archive : nullptr;

    int slot = SPRITE_ANIMATION;
    int frames = 0;
    for (int i = 0; i < game_data.animation_count; ++i) {
        animation_definition& a = game_data.animations[static_cast<size_t>(i)];
        const char* aname = a.name ? a.name : "";
        int shared = -1;
        // Finds the first earlier animation of the same name. The later one shares its slots and
        // loads nothing, so the attack and mirror settings of the first decide which frames exist
        // for both.
        for (int j = 0; j < i && shared < 0; ++j)
            if (std::strcmp(game_data.animations[static_cast<size_t>(j)].name ? game_data.animations[static_cast<size_t>(j)].name : "", aname) == 0)
                shared = j;
        if (shared >= 0) {
            a.first_slot = game_data.animations[static_cast<size_t>(shared)].first_slot;
            continue;
        }
        // Tested for the whole block before loading, so that the last animation can't spill into
        // the slots that follow the animations.
        if (slot + SPRITE_ANIMATION_SLOTS > SPRITE_ANIMATION + ANIMATION_SLOTS) {
            log_error("refused: animation %d (%s) past the %d animation slots\n", i, aname, ANIMATION_SLOTS);
            std::exit(1);
        }

        animation_source src;
        src.members = m;
        src.members_index = m ? &m_index : nullptr;
        if (version <= 8) {
            src.main = &e_archive;
            src.tga = true;
        } else if (tga_option && is_tga_animation(aname)) {
            src.main = &t;
            src.tga = true;
        } else {
            src.main = &e_archive;
            src.main_index = &e_index;
        }

        // A block is laid out as 15 basic frames from 0, 3 attack frames from 15 and 9 mirrored
        // frames from 18, 27 in all. The offsets are the same whether or not the optional parts
        // exist.
        if (load_frames(fen, src, aname, "", slot, 15)) {
            frames += 15;
            // Starts true so that an animation without attack frames can still load its mirrored
            // ones. When attack frames are wanted but missing, the mirrored ones are skipped as
            // well.
            bool attack = true;
            if (a.attack_frames) {
                animation_source asrc = src;
                if (src.tga && std::strcmp(aname, "camel") == 0) {
                    // the camel's attack frames are packed even in the TGA form
                    asrc.main = &e_archive;
                    asrc.main_index = &e_index;
                    asrc.tga = false;
                }
                attack = load_frames(fen, asrc, aname, "a", slot + 15, 3);
                if (attack)
                    frames += 3;
            }
            if (a.mirror_frames && attack && load_frames(fen, src, aname, "f", slot + 18, 9))
                frames += 9;
            if (a.kind != 0)
                to_true_colour(fen, slot, SPRITE_ANIMATION_SLOTS);
        }
        // Set and advanced even if no frames were found, so a missing animation keeps an empty
        // block and the ones after it do not shift.
        a.first_slot = static_cast<int16_t>(slot);
        slot += SPRITE_ANIMATION_SLOTS;
    }
    log_info("Loaded: %d frames of animation\n", frames);
}

// Each texture drawn over magenta (its overlay on top), captured, its green
// and magenta texels made transparent, reduced to a palette and handed to the
// scene, which keeps the palette form.
void fenclient_load_textures(fenclient* fen)
{
    char file[32];
    std::snprintf(file, sizeof file, "textures%d.tvk", fen->options->version_textures);
    const fenclient_archive archive = fenclient_read_archive(fen, file, "Textures", 50);
    const entry index = take("index.dat", archive);
    const int count = game_data.texture_count;
    // The textures fill one slot each from sprite_texture_world, so the whole count has to fit
    // before the first is written.
    if (fen->sprite_texture_world + count > FENCLIENT_SPRITE_SLOTS) {
        log_error("refused: %d textures (room for %d)\n", count, FENCLIENT_SPRITE_SLOTS - fen->sprite_texture_world);
        std::exit(1);
    }
    surface* s = fen->surface;
    const int scratch = fen->sprite_texture;
    scene_allocate_textures(fen->scene, count, 7, 11);
    for (int i = 0; i < count; ++i) {
        const texture_definition& t = game_data.textures[static_cast<size_t>(i)];
        char entry_name[300];
        std::snprintf(entry_name, sizeof entry_name, "%s.dat", t.name ? t.name : "");
        entry e = take(entry_name, archive);
        // A missing texture leaves its number undefined in the scene; the others keep their own
        // numbers because i still advances.
        if (!e)
            continue;
        if (surface_parse_sprite(s, scratch, e.data.get(), e.length, index.data.get(), index.length, 1) != 0)
            bad_data(entry_name);
        // The surface itself is the workbench. The 128 by 128 area fits the larger texture size,
        // and painting it afresh removes the previous texture; whatever the picture leaves
        // uncovered stays magenta.
        surface_draw_box(s, 0, 0, 128, 128, static_cast<int>(SURFACE_MAGENTA));
        surface_draw_sprite(s, 0, 0, scratch);
        // Read before the overlay is parsed, because the overlay goes into the same scratch slot
        // and replaces the width there. The base picture decides the texture's size.
        const int w = s->sprite_width_full[scratch];
        const size_t overlay = t.overlay ? std::strlen(t.overlay) : 0;
        // The upper limit leaves room in entry_name for ".dat" and the terminator: 250 + 4 + 1 is
        // below 300.
        if (overlay >= 1 && overlay <= 250) {
            std::snprintf(entry_name, sizeof entry_name, "%s.dat", t.overlay);
            entry o = take(entry_name, archive);
            if (o) {
                if (surface_parse_sprite(s, scratch, o.data.get(), o.length, index.data.get(), index.length, 1) != 0)
                    bad_data(entry_name);
                surface_draw_sprite(s, 0, 0, scratch);
            } else {
                log_error("missing texture overlay \"%s\"\n", entry_name);
            }
        }
        s->sprite_colours[static_cast<size_t>(scratch)].clear();
        s->sprite_palette[static_cast<size_t>(scratch)].clear();
        // Only these two widths have a size code for the scene below; any other would also be
        // captured at a size the scene can't describe.
        if (w != 64 && w != 128) {
            log_error("refused: texture %s is %d pixels wide\n", t.name ? t.name : "", w);
            std::exit(1);
        }

        const int slot = fen->sprite_texture_world + i;
        surface_capture_sprite(s, slot, 0, 0, w, w);
        // Green has to become magenta before the palette is built, so that both end up as the one
        // transparent colour.
        for (uint32_t& texel : s->sprite_pixels[static_cast<size_t>(slot)])
            if (texel == 0x00FF00)
                texel = SURFACE_MAGENTA;
        surface_convert_sprite_to_palette(s, slot);
        // The last argument is a size code: 64 / 64 - 1 = 0 for the small size and 128 / 64 - 1 =
        // 1 for the large one.
        scene_define_texture(fen->scene, i, s->sprite_colours[static_cast<size_t>(slot)].data(),
                             s->sprite_palette[static_cast<size_t>(slot)].data(), w / 64 - 1);
        // The true colour pixels have served their purpose once the palette form exists, so they
        // are dropped for each texture in turn.
        s->sprite_pixels[static_cast<size_t>(slot)].clear();
    }
}

// Every registered model name from the models archive; a missing one becomes
// an empty model after its log line, a cut one stops the client.
void fenclient_load_models(fenclient* fen)
{
    // Registers the further frames of animated scenery by name. This has to happen before the
    // count below is read, otherwise newly added names would get no model. Low memory mode leaves
    // them out.
    if (!lowmem(fen)) {
        for (const char* animated : ANIMATED_MODELS) {
            char name[32];
            std::snprintf(name, sizeof name, "%s", animated);
            game_data_get_model_index(name);
        }
    }
    char file[32];
    std::snprintf(file, sizeof file, "models%d.tvk", fen->options->version_models);
    const fenclient_archive archive = fenclient_read_archive(fen, file, "3d models", 60);
    // Names beyond the size of the game_models array are ignored, and the host is told the limited
    // count.
    const int count = game_data.model_count < FENCLIENT_MAX_GAME_MODELS ? game_data.model_count : FENCLIENT_MAX_GAME_MODELS;
    for (int j = 0; j < count; ++j) {
        const char* model_name = game_data.model_names[j] ? game_data.model_names[j] : "";
        char entry_name[96];
        std::snprintf(entry_name, sizeof entry_name, "%s.ob3", model_name);
        auto* model = new game_model;
        entry e = take(entry_name, archive);
        if (e) {
            // Only the truncated result is fatal here; other results of the parser let the model
            // through.
            if (game_model_from_ob3(model, e.data.get(), e.length) == OB3_TRUNCATED)
                bad_data(entry_name);
        } else {
            log_error("missing model \"%s.ob3\" from %s\n", model_name, file);
            game_model_new(model, 1, 1);
        }
        if (std::strcmp(model_name, "giantcrystal") == 0)
            model->translucent = true;
        // When models are loaded again, the old one is released before its place is taken. Its
        // contents go first, through game_model_destroy, then the object.
        if (fen->game_models[j]) {
            game_model_destroy(fen->game_models[j]);
            delete fen->game_models[j];
        }
        fen->game_models[j] = model;
    }
    fen->host.models = fen->game_models;
    fen->host.model_count = count;
}

// The map and landscape archives; the world reads them for the life of the
// client. Members archives only on members worlds.
void fenclient_load_maps(fenclient* fen)
{
    const int version = fen->options->version_maps;
    char name[32];
    std::snprintf(name, sizeof name, "maps%d.tvk", version);
    fen->maps_archive = fenclient_read_archive(fen, name, "map", 70);
    if (members(fen)) {
        std::snprintf(name, sizeof name, "maps%d.mem", version);
        fen->maps_members_archive = fenclient_read_archive(fen, name, "members map", 75);
    }
    // Landscape archives are read separately only from version 28 on; for earlier versions both
    // landscape fields are left untouched.
    if (version > 27) {
        std::snprintf(name, sizeof name, "land%d.tvk", version);
        fen->landscape_archive = fenclient_read_archive(fen, name, "landscape", 80);
        if (members(fen)) {
            std::snprintf(name, sizeof name, "land%d.mem", version);
            fen->landscape_members_archive = fenclient_read_archive(fen, name, "members landscape", 85);
        }
    }
}

// Lends the world pointers to bytes that the client still owns. It must run after the world is
// created and the maps are loaded, and again if an archive is ever replaced, since the world would
// keep the old address.
void fenclient_attach_maps(fenclient* fen)
{
    world* w = fen->world;
    w->maps_archive = fen->maps_archive.data.get();
    w->maps_archive_length = fen->maps_archive.length;
    w->maps_members_archive = fen->maps_members_archive.data.get();
    w->maps_members_archive_length = fen->maps_members_archive.length;
    w->landscape_archive = fen->landscape_archive.data.get();
    w->landscape_archive_length = fen->landscape_archive.length;
    w->landscape_members_archive = fen->landscape_members_archive.data.get();
    w->landscape_members_archive_length = fen->landscape_members_archive.length;
}

void fenclient_load_sounds(fenclient* fen)
{
    // Sounds are read only for members and outside low memory mode; otherwise the sounds archive
    // is left as it was.
    if (!members(fen) || lowmem(fen))
        return;
    char name[32];
    std::snprintf(name, sizeof name, "sounds%d.mem", fen->options->version_sounds);
    fen->sounds_archive = fenclient_read_archive(fen, name, "Sound effects", 90);
}

namespace {

// A panel of five controls holding one white list in font 1.
panel* new_list_panel(fenclient* fen, int x, int y, int width, int height, int* control)
{
    // Made with new and returned to the caller, who keeps it. The list's control number comes back
    // through the pointer.
    auto* p = new panel;
    panel_new(p, fen->surface, 5);
    *control = panel_add_selectable_list(p, x, y, width, height, 1, 500, 1);
    return p;
}

} // namespace

void fenclient_start_game(fenclient* fen)
{
    // Must come first: the media, entity, texture and model loaders below take their counts and
    // names from the definitions it loads.
    fenclient_load_config(fen);
    fen->target_frame_ms = 20;
    // Panels take their scrollbar and corner pictures from the utility sprites. The base is set
    // before any panel is made here, although fenclient_load_media fills those slots only later.
    panel_sprite_base = fen->sprite_util;

    fen->panel_quests = new_list_panel(fen, 313, 60, 196, 251, &fen->control_quest_list);
    fen->panel_magic = new_list_panel(fen, 313, 60, 196, 90, &fen->control_magic_list);
    fen->panel_social = new_list_panel(fen, 313, 76, 196, 126, &fen->control_social_list);
    fen->host.panel_quests = fen->panel_quests;
    fenclient_create_additional_options(fen);

    fenclient_load_media(fen);
    fenclient_load_entities(fen);

    fen->scene = new scene;
    // The scene is made with half the capacity in low memory mode. It must exist before the world,
    // which is built on it, and before the textures, which are defined in it.
    scene_new(fen->scene, fen->surface, lowmem(fen) ? 7500 : 15000, 0, 1000);
    scene_set_bounds(fen->scene, fen->surface->width, fen->surface->height - 12);
    fen->scene->clip_far_3d = 2400;
    fen->scene->clip_far_2d = 2400;
    fen->scene->fog_z_distance = 2300;

    fen->world = new world;
    world_new(fen->world, fen->scene, fen->surface, fen->options->version_maps);
    fen->world->base_media_sprite = fen->sprite_media;
    fen->world->thick_walls = fen->options->thick_walls != 0;

    fenclient_load_textures(fen);
    fenclient_load_models(fen);
    fenclient_load_maps(fen);
    // Needs both the world created above and the archives read by the line before it.
    fenclient_attach_maps(fen);
    fenclient_load_sounds(fen);
    // Drawn after the textures, which used the surface as their workbench; the progress screen
    // clears it first.
    fenclient_draw_loading_progress(fen, 100, "Starting game...");

    fenclient_create_login_panels(fen);
    fenclient_reset_login_screen(fen);
    fenclient_create_worldlist_panel(fen);
    fenclient_create_appearance_panel(fen);
    fenclient_create_message_tabs_panel(fen);
    fenclient_place_panels(fen);
    if (!lowmem(fen))
        fenclient_render_login_backgrounds(fen);

    // the quantiser's scratch is needed only while loading
    colour_histogram.clear();
    colour_histogram.shrink_to_fit();
}
