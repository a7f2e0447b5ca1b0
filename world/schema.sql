-- Tables of the player database. The server runs this file at every start,
-- so every statement must tolerate what an earlier run created.

-- One row per account. A new account gives only its name and password
-- hash; every other column starts from the character's defaults.
CREATE TABLE IF NOT EXISTS `players` (
    `id` INTEGER PRIMARY KEY,
    `username` TEXT NOT NULL,
    `password` TEXT NOT NULL,               -- encoded Argon2id hash
    `rpg_class` INTEGER NOT NULL DEFAULT 255, -- 255: no class chosen yet
    `xp_multiplier` INTEGER NOT NULL DEFAULT 1,
    `rank` INTEGER NOT NULL DEFAULT 0,      -- 0 player, 1 moderator, 2+ administrator
    `creation_date` INTEGER NOT NULL DEFAULT (CAST(strftime('%s', 'now') AS INTEGER)),
    `play_time` INTEGER NOT NULL DEFAULT 0, -- seconds
    `login_date` INTEGER NOT NULL DEFAULT 0, -- 0: never logged in
    `ban_end_date` INTEGER NOT NULL DEFAULT 0,
    `x` INTEGER NOT NULL DEFAULT 0,
    `y` INTEGER NOT NULL DEFAULT 0,
    `quest_points` INTEGER NOT NULL DEFAULT 0,
    `login_ip` TEXT NOT NULL DEFAULT '',
    `camera_auto` INTEGER NOT NULL DEFAULT 0,
    `one_mouse_button` INTEGER NOT NULL DEFAULT 0,
    `block_public` INTEGER NOT NULL DEFAULT 0,
    `block_private` INTEGER NOT NULL DEFAULT 0,
    `block_trade` INTEGER NOT NULL DEFAULT 0,
    `block_duel` INTEGER NOT NULL DEFAULT 0,
    `hair_colour` INTEGER NOT NULL DEFAULT 2,
    `top_colour` INTEGER NOT NULL DEFAULT 8,
    `leg_colour` INTEGER NOT NULL DEFAULT 14,
    `skin_colour` INTEGER NOT NULL DEFAULT 0,
    `gender` INTEGER NOT NULL DEFAULT 0,
    `head_sprite` INTEGER NOT NULL DEFAULT 1,
    `body_sprite` INTEGER NOT NULL DEFAULT 2,
    `skull_timer` INTEGER NOT NULL DEFAULT 0, -- ticks
    `attack_current` INTEGER NOT NULL DEFAULT 1,
    `attack_base` INTEGER NOT NULL DEFAULT 1,
    `attack_xp` INTEGER NOT NULL DEFAULT 0,
    `defence_current` INTEGER NOT NULL DEFAULT 1,
    `defence_base` INTEGER NOT NULL DEFAULT 1,
    `defence_xp` INTEGER NOT NULL DEFAULT 0,
    `strength_current` INTEGER NOT NULL DEFAULT 1,
    `strength_base` INTEGER NOT NULL DEFAULT 1,
    `strength_xp` INTEGER NOT NULL DEFAULT 0,
    `hitpoints_current` INTEGER NOT NULL DEFAULT 10,
    `hitpoints_base` INTEGER NOT NULL DEFAULT 10,
    `hitpoints_xp` INTEGER NOT NULL DEFAULT 4000,
    `ranged_current` INTEGER NOT NULL DEFAULT 1,
    `ranged_base` INTEGER NOT NULL DEFAULT 1,
    `ranged_xp` INTEGER NOT NULL DEFAULT 0,
    `prayer_current` INTEGER NOT NULL DEFAULT 1,
    `prayer_base` INTEGER NOT NULL DEFAULT 1,
    `prayer_xp` INTEGER NOT NULL DEFAULT 0,
    `magic_current` INTEGER NOT NULL DEFAULT 1,
    `magic_base` INTEGER NOT NULL DEFAULT 1,
    `magic_xp` INTEGER NOT NULL DEFAULT 0,
    `cooking_current` INTEGER NOT NULL DEFAULT 1,
    `cooking_base` INTEGER NOT NULL DEFAULT 1,
    `cooking_xp` INTEGER NOT NULL DEFAULT 0,
    `woodcutting_current` INTEGER NOT NULL DEFAULT 1,
    `woodcutting_base` INTEGER NOT NULL DEFAULT 1,
    `woodcutting_xp` INTEGER NOT NULL DEFAULT 0,
    `fletching_current` INTEGER NOT NULL DEFAULT 1,
    `fletching_base` INTEGER NOT NULL DEFAULT 1,
    `fletching_xp` INTEGER NOT NULL DEFAULT 0,
    `fishing_current` INTEGER NOT NULL DEFAULT 1,
    `fishing_base` INTEGER NOT NULL DEFAULT 1,
    `fishing_xp` INTEGER NOT NULL DEFAULT 0,
    `firemaking_current` INTEGER NOT NULL DEFAULT 1,
    `firemaking_base` INTEGER NOT NULL DEFAULT 1,
    `firemaking_xp` INTEGER NOT NULL DEFAULT 0,
    `crafting_current` INTEGER NOT NULL DEFAULT 1,
    `crafting_base` INTEGER NOT NULL DEFAULT 1,
    `crafting_xp` INTEGER NOT NULL DEFAULT 0,
    `smithing_current` INTEGER NOT NULL DEFAULT 1,
    `smithing_base` INTEGER NOT NULL DEFAULT 1,
    `smithing_xp` INTEGER NOT NULL DEFAULT 0,
    `mining_current` INTEGER NOT NULL DEFAULT 1,
    `mining_base` INTEGER NOT NULL DEFAULT 1,
    `mining_xp` INTEGER NOT NULL DEFAULT 0,
    `herblaw_current` INTEGER NOT NULL DEFAULT 1,
    `herblaw_base` INTEGER NOT NULL DEFAULT 1,
    `herblaw_xp` INTEGER NOT NULL DEFAULT 0
);

-- Names are unique ignoring case, and every lookup compares them that way.
CREATE UNIQUE INDEX IF NOT EXISTS `players_username` ON `players` (lower(`username`));

-- Script variables; a variable of value 0 has no row.
CREATE TABLE IF NOT EXISTS `players_variables` (
    `player_id` INTEGER NOT NULL REFERENCES `players` (`id`),
    `key` TEXT NOT NULL,
    `value` INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS `players_variables_player` ON `players_variables` (`player_id`);

-- Friends (is_ignore 0) and ignored names (is_ignore 1), slot = place in the list.
CREATE TABLE IF NOT EXISTS `players_contacts` (
    `player_id` INTEGER NOT NULL REFERENCES `players` (`id`),
    `is_ignore` INTEGER NOT NULL DEFAULT 0,
    `slot` INTEGER NOT NULL,
    `contact` TEXT NOT NULL,
    PRIMARY KEY (`player_id`, `is_ignore`, `slot`)
);

CREATE TABLE IF NOT EXISTS `players_inventory` (
    `player_id` INTEGER NOT NULL REFERENCES `players` (`id`),
    `slot` INTEGER NOT NULL,
    `item_id` INTEGER NOT NULL,
    `amount` INTEGER NOT NULL DEFAULT 1,
    `is_worn` INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (`player_id`, `slot`)
);

CREATE TABLE IF NOT EXISTS `players_bank` (
    `player_id` INTEGER NOT NULL REFERENCES `players` (`id`),
    `slot` INTEGER NOT NULL,
    `item_id` INTEGER NOT NULL,
    `amount` INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (`player_id`, `slot`)
);
