// The sample world of world/ packed into a data folder, as scripts/run-server
// prepares it: "config46.tvk" from the definition files and the words, and
// "maps27.tvk" from the sector sources (built with the sector-build tool).
#pragma once

#include <filesystem>
#include <string>

// Writes both archives into dir, reading world/ under the source tree and
// running the sector-build tool of the build tree; false with the reason in
// *error.
bool sample_world_build(const std::filesystem::path& source_dir,
                        const std::filesystem::path& binary_dir, const std::filesystem::path& dir,
                        std::string* error);
