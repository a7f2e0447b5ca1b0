// The ".ob3" model reader, then the model's own transforms over whatever it
// read.
#include <cstddef>
#include <cstdint>

#include "model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    game_model model;
    if (game_model_from_ob3(&model, data, size) == OB3_OK) {
        game_model_orient(&model, 16, 32, 64);
        game_model_rotate(&model, 8, 8, 8);
    }
    return 0;
}
