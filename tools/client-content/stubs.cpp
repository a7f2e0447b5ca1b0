/*
 * Each builder returns true at once, ignoring its context, so callers see plain success.
 */
#include "content.h"
bool build_entities(const build_context&) { return true; }
bool build_textures(const build_context&) { return true; }
bool build_models(const build_context&) { return true; }
bool build_sounds(const build_context&) { return true; }
bool build_test_files(const build_context&) { return true; }
