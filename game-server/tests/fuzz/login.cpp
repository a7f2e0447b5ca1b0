// The login block once it is open: seeds, name and password read into a
// fresh connection's record (its session word 0), with one player online
// whose name a block may claim.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec.h"
#include "player.h"
#include "protocol/login.h"
#include "server.h"
#include "slot_players.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > LOGIN_BLOCK_MAX) {
        return 0;
    }
    slot_players online;
    online.add(0, encode_username("fuzz"), 204);
    player fresh;
    fresh.revision = 204;
    std::vector<uint8_t> block(data, data + size);   // exactly the bytes the block opened to
    login_read_block(&fresh, block.data(), static_cast<int>(block.size()));
    return 0;
}
