// The optional extras, registered from the entry into the core's hook table.
#pragma once

struct fenclient_extras;

// Fills the table with the extras' hooks.
void custom_register(fenclient_extras* hooks);
