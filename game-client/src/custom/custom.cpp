/*
 * Points three hook slots at the extras' functions; nothing runs here until the core calls a hook.
 */
#include "custom/custom.h"

#include "custom/diverse-npcs.h"
#include "custom/ground_items.h"
#include "custom/herblaw.h"
#include "fenclient.h"

void custom_register(fenclient_extras* hooks)
{
    hooks->config_loaded = herblaw_rename_items;
    hooks->npc_type = diverse_npcs_get_type;
    hooks->ground_item_colour = get_ground_item_text_colour;
}
