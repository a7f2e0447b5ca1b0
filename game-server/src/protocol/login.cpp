#include "protocol/login.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "buffer.h"
#include "codec.h"
#include "database.h"
#include "inventory.h"
#include "loop.h"
#include "player.h"
#include "protocol/isaac.h"
#include "protocol/outgoing.h"
#include "protocol/rsa.h"
#include "server.h"
#include "zone.h"

namespace {

constexpr int OLD_BLOCK_COUNT = 3;           // RSA blocks of an older login
constexpr int OLD_BLOCK_PASSWORD_AT = 8;     // first password byte of a decrypted older block
constexpr int OLD_BLOCK_PASSWORD_LEN = 7;
constexpr uint16_t OLD_EXTRA_FIELD_ABOVE = 136; // revisions that send an extra 16-bit field

// Offsets of a newer login message and of its decrypted block.
constexpr int NEW_MSG_REVISION = 2;
constexpr int NEW_MSG_UNUSED = 4;
constexpr int NEW_MSG_BLOCK_LEN = 5;
constexpr int NEW_MSG_BLOCK = 6;
constexpr int NEW_BLOCK_SEEDS = 1;
constexpr int NEW_BLOCK_UNUSED = 17;
constexpr int NEW_BLOCK_NAME = 21;
constexpr int NEW_BLOCK_PASSWORD = 42;

uint32_t now_seconds()
{
    return static_cast<uint32_t>(std::time(nullptr));
}

void wipe_password(player* p)
{
    explicit_bzero(p->password, sizeof(p->password));
}

// Refuses the connection: the reply goes out, the record is freed by the next
// tick, and nothing of it counts as a logged-in player meanwhile.
void refuse(player* p, int code)
{
    wipe_password(p);
    p->removal = 1;
    if (code >= 0) {
        net_send_login_reply(p, code);
    }
}

// A refusal silent towards the peer (malformed message, failed decryption).
void drop(player* p)
{
    refuse(p, -1);
}

// Decrypts one RSA block into out (LOGIN_BLOCK_MAX bytes); its length or -1.
int decrypt_block(const uint8_t* block, size_t n, uint8_t* out)
{
    if (!g_server.rsa_key || n > LOGIN_BLOCK_MAX) {
        return -1;
    }
    return rsa_crypt(g_server.rsa_key.get(), block, n, out, LOGIN_BLOCK_MAX);
}

// Copies a text field of the decrypted block, ended by the first whitespace
// byte or after max bytes; false when the block ends before either.
bool read_text(const uint8_t* block, int len, int pos, int max, char* out)
{
    int n = 0;
    while (n < max) {
        uint8_t c;
        if (buf_getu8(block, pos + n, static_cast<size_t>(len), &c) < 0) {
            return false;
        }
        if (std::isspace(c)) {
            break;
        }
        out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
    return true;
}

// Checks the name and takes it for this connection; false after the refusal.
bool claim_name(player* p, uint64_t name)
{
    if (!login_name_valid(name)) {
        refuse(p, LOGIN_INVALID);
        return false;
    }
    if (server_player_online(name)) {
        refuse(p, LOGIN_NAME_ONLINE);
        return false;
    }
    return true;
}

// Reads the newer layout (one block with the seeds, name and password) and
// turns the cipher on. 0, or -1 with the connection refused.
int parse_login_protocol203(player* p, const uint8_t* msg, size_t len)
{
    uint16_t revision;
    uint8_t unused;
    uint8_t block_len;
    if (buf_getu16(msg, NEW_MSG_REVISION, len, &revision) < 0 || buf_getu8(msg, NEW_MSG_UNUSED, len, &unused) < 0 ||
        buf_getu8(msg, NEW_MSG_BLOCK_LEN, len, &block_len) < 0 || block_len > LOGIN_BLOCK_MAX ||
        len < static_cast<size_t>(NEW_MSG_BLOCK) + block_len) {
        drop(p);
        return -1;
    }
    p->revision = static_cast<uint8_t>(revision);
    std::printf("got protocol rev %d\n", revision);

    uint8_t block[LOGIN_BLOCK_MAX] = {};
    int n = decrypt_block(msg + NEW_MSG_BLOCK, block_len, block);
    if (n < 0) {
        drop(p);
        return -1;
    }
    if (n < 1 || block[0] != LOGIN_BLOCK_MAGIC) {
        explicit_bzero(block, sizeof(block));
        refuse(p, LOGIN_BAD_BLOCK);
        return -1;
    }
    uint32_t seeds[4];
    for (int i = 0; i < 4; i++) {
        if (buf_getu32(block, NEW_BLOCK_SEEDS + 4 * i, static_cast<size_t>(n), &seeds[i]) < 0) {
            explicit_bzero(block, sizeof(block));
            drop(p);
            return -1;
        }
    }
    // The client folds the bytes this connection was sent into seeds 2 and 3:
    // a block recorded on another connection cannot log in here.
    if (seeds[2] != login_session_word(p) || seeds[3] != 0) {
        explicit_bzero(block, sizeof(block));
        refuse(p, LOGIN_SESSION_REJECTED);
        return -1;
    }
    for (isaac* state : {&p->isaac_in, &p->isaac_out}) {
        *state = {};
        for (int i = 0; i < 4; i++) {
            state->results[i] = seeds[i];
        }
        isaac_init(state, 1);
    }
    p->cipher_on = 1;

    uint32_t unused_word;
    char name_text[LOGIN_TEXT_MAX + 1];
    char password[LOGIN_TEXT_MAX + 1];
    bool ok = buf_getu32(block, NEW_BLOCK_UNUSED, static_cast<size_t>(n), &unused_word) == 0 &&
              read_text(block, n, NEW_BLOCK_NAME, LOGIN_TEXT_MAX, name_text) &&
              read_text(block, n, NEW_BLOCK_PASSWORD, LOGIN_TEXT_MAX, password);
    explicit_bzero(block, sizeof(block));
    if (!ok) {
        explicit_bzero(password, sizeof(password));
        drop(p);
        return -1;
    }
    uint64_t name = encode_username(name_text);
    if (!claim_name(p, name)) {
        explicit_bzero(password, sizeof(password));
        return -1;
    }
    p->username = name;
    static_assert(sizeof(password) <= sizeof(p->password));
    std::memcpy(p->password, password, sizeof(password));
    explicit_bzero(password, sizeof(password));
    char shown[32];
    decode_username(name, shown);
    std::printf("got username %s\n", shown);
    return 0;
}

// The character is loaded and may play: the after-login messages are queued
// (they leave in the tick's send phase, scrambled when the cipher is on) and
// the reply goes out at once.
void complete_login(player* p)
{
    int result = player_login(p);
    wipe_password(p);
    int code = LOGIN_OK;
    if (result == -1) {
        code = LOGIN_DATABASE_ERROR;
    } else if (now_seconds() < p->ban_end_date) {
        code = LOGIN_BANNED;
    } else if (result > 0) {
        code = result;
    } else if (result < 0) {
        code = LOGIN_DATABASE_ERROR;
    }
    if (code != LOGIN_OK) {
        if (result == 0) {
            // The load entered the zone: a refused character leaves it before
            // anyone's view is built, and is never saved.
            zone* z = zone_get(p->mob.x, p->mob.y);
            if (z != nullptr) {
                zone_remove_player(z, p->mob.id);
            }
        }
        p->login_date = 0;
        refuse(p, code);
        return;
    }

    server* s = p->mob.server;
    p->login_state = LOGIN_STATE_LOGGED_IN;
    player_send_privacy(p);
    if (p->login_date != 0) {
        player_recalc_equipment(p);
        player_send_welcome(p);
    } else {
        uint16_t old_x = p->mob.x;
        uint16_t old_y = p->mob.y;
        p->mob.x = static_cast<uint16_t>(s->start_tile_x);
        p->mob.y = static_cast<uint16_t>(s->start_tile_y);
        if (p->mob.x != old_x || p->mob.y != old_y) {
            player_change_zone(p, old_x, old_y);
        }
        player_send_design(p);
    }
    p->login_date = now_seconds();
    player_send_game_settings(p);
    player_send_quests(p);
    player_send_friends(p);
    player_send_ignores(p);
    server_send_friend_login(p->username);
    net_send_login_reply(p, LOGIN_OK);
}

} // namespace

void net_send_login_reply(player* p, int code)
{
    if (p->sock < 0) {
        return;
    }
    uint8_t reply[2] = {0, static_cast<uint8_t>(code)};
    if (p->revision > LOGIN_SHORT_REPLY_ABOVE) {
        net_send_raw(p->sock, reply + 1, 1);
    } else {
        net_send_raw(p->sock, reply, 2);
    }
}

void net_send_session_reply(player* p)
{
    if (p->sock < 0) {
        return;
    }
    const uint8_t zeros[4] = {};
    net_send_raw(p->sock, zeros, sizeof(zeros));
}

uint32_t login_session_word(const player* p)
{
    uint32_t v = static_cast<uint32_t>(p->accept_random);
    return (v & 0xFFu) << 24 | (v >> 8 & 0xFFu) << 16 | (v >> 16 & 0xFFu) << 8 | (v >> 24 & 0xFFu);
}

bool login_name_valid(uint64_t name)
{
    if (name == 0 || (name >> 63) != 0) {
        return false;
    }
    char text[32];
    decode_username(name, text);
    return encode_username(text) == name;
}

int parse_login_protocol110(player* p, const uint8_t* msg, size_t len)
{
    if (!g_server.protocol110) {
        net_send_login_reply(p, LOGIN_DISABLED);
        return -1;
    }
    if (p->username != USERNAME_NONE) {
        return -1;
    }
    uint16_t revision;
    if (buf_getu16(msg, 1, len, &revision) < 0) {
        return -1;
    }
    p->revision = static_cast<uint8_t>(revision);
    std::printf("got version number: %d\n", revision);
    int32_t pos = 3;
    if (revision > OLD_EXTRA_FIELD_ABOVE) {
        uint16_t extra;
        if (buf_getu16(msg, pos, len, &extra) < 0) {
            return -1;
        }
        pos += 2;
    }
    uint64_t name;
    if (buf_getu64(msg, pos, len, &name) < 0) {
        return -1;
    }
    pos += 8;
    char shown[32];
    decode_username(name, shown);
    std::printf("got username: %s\n", shown);
    if (!login_name_valid(name)) {
        net_send_login_reply(p, LOGIN_INVALID);
        return -1;
    }
    if (server_player_online(name)) {
        net_send_login_reply(p, LOGIN_NAME_ONLINE);
        return -1;
    }

    char password[LOGIN_OLD_PASSWORD_MAX + 1] = {};
    uint8_t block[LOGIN_BLOCK_MAX];
    int ok = 0;
    for (int i = 0; i < OLD_BLOCK_COUNT; i++) {
        uint8_t block_len;
        if (buf_getu8(msg, pos, len, &block_len) < 0 || block_len > LOGIN_BLOCK_MAX ||
            len < static_cast<size_t>(pos) + 1 + block_len) {
            break;
        }
        int n = decrypt_block(msg + pos + 1, block_len, block);
        if (n < OLD_BLOCK_PASSWORD_AT + OLD_BLOCK_PASSWORD_LEN) {
            break;
        }
        std::memcpy(password + i * OLD_BLOCK_PASSWORD_LEN, block + OLD_BLOCK_PASSWORD_AT, OLD_BLOCK_PASSWORD_LEN);
        pos += 1 + block_len;
        ok++;
    }
    explicit_bzero(block, sizeof(block));
    if (ok != OLD_BLOCK_COUNT) {
        explicit_bzero(password, sizeof(password));
        return -1;
    }
    for (int i = 0; i < LOGIN_OLD_PASSWORD_MAX; i++) {
        if (std::isspace(static_cast<unsigned char>(password[i]))) {
            password[i] = '\0';
            break;
        }
    }
    // Zero bytes inside the text end it early; the stored password is what
    // the string functions see.
    static_assert(sizeof(password) <= sizeof(p->password));
    std::memcpy(p->password, password, sizeof(password));
    explicit_bzero(password, sizeof(password));
    p->username = name;
    return 0;
}

void login_process(player* p, const uint8_t* msg, size_t len)
{
    if (player_is_logged_in(p) || p->removal) {
        return;
    }
    if (p->revision == LOGIN_REVISION_OLD && p->login_state == LOGIN_STATE_CONNECTED) {
        if (parse_login_protocol110(p, msg, len) < 0) {
            drop(p);
            return;
        }
        complete_login(p);
        return;
    }
    if (p->revision == LOGIN_REVISION_NEW && p->login_state == LOGIN_STATE_LOGGING_IN) {
        if (!g_server.protocol204) {
            refuse(p, LOGIN_DISABLED);
            return;
        }
        if (parse_login_protocol203(p, msg, len) < 0) {
            return;
        }
        complete_login(p);
        return;
    }
    // Any other combination is a connection whose earlier attempt failed.
    drop(p);
}

void login_process_register(player* p, const uint8_t* msg, size_t len)
{
    if (player_is_logged_in(p) || p->removal) {
        return;
    }
    if (!g_server.client_registration) {
        refuse(p, LOGIN_DISABLED);
        return;
    }
    // After a session request the registration comes in the newer layout.
    int parsed = -1;
    if (p->login_state == LOGIN_STATE_LOGGING_IN && p->revision == LOGIN_REVISION_NEW) {
        if (!g_server.protocol204) {
            refuse(p, LOGIN_DISABLED);
            return;
        }
        parsed = parse_login_protocol203(p, msg, len);
    } else if (p->login_state == LOGIN_STATE_CONNECTED) {
        parsed = parse_login_protocol110(p, msg, len);
    }
    if (parsed < 0) {
        drop(p);
        return;
    }
    // The connection ends after this tick whatever the result, and it never
    // acts as a player.
    p->removal = 1;
    int result = database_create_player(&g_server.database, p);
    wipe_password(p);
    if (result < 0) {
        net_send_login_reply(p, LOGIN_INVALID);
    } else if (result == DATABASE_NAME_EXISTS) {
        net_send_login_reply(p, LOGIN_NAME_TAKEN);
    } else {
        net_send_login_reply(p, LOGIN_REGISTERED);
    }
}
