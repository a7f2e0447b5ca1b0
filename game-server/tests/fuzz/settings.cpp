// The settings handler behind the INI parser, on a fresh server record for
// every input.
#include <cstddef>
#include <cstdint>
#include <ini.h>
#include <memory>
#include <string>

#include "server.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    auto s = std::make_unique<server>();
    ini_parse_string(text.c_str(), settings_handler, s.get());
    return 0;
}
