#include "protocol/login.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "codec.h"
#include "database.h"
#include "inventory.h"
#include "login_limit.h"
#include "login_pool.h"
#include "net.h"
#include "player.h"
#include "protocol/cursor.h"
#include "protocol/isaac.h"
#include "protocol/outgoing.h"
#include "protocol/rsa.h"
#include "server.h"
#include "util.h"
#include "zone.h"

namespace {

constexpr int OLD_BLOCK_COUNT = 3;           // RSA blocks of an older login
constexpr int OLD_BLOCK_PASSWORD_AT = 8;     // first password byte of a decrypted older block
constexpr int OLD_BLOCK_PASSWORD_LEN = 7;
constexpr uint16_t OLD_EXTRA_FIELD_ABOVE = 136; // revisions that send an extra 16-bit field

// Offsets of a newer login message and of its decrypted block:
//   message  | 0 opcode | 1 | 2 revision u16 | 4 unused u8 | 5 block length u8 | 6 block |
//   block    | 0 magic 10 | 1 four seeds u32 | 17 unused u32 | 21 name | 42 password |
constexpr int NEW_MSG_REVISION = 2;
constexpr int NEW_BLOCK_SEEDS = 1;
constexpr int NEW_BLOCK_NAME = 21;
constexpr int NEW_BLOCK_PASSWORD = 42;

uint32_t now_seconds()
{
    return static_cast<uint32_t>(std::time(nullptr));
}

// Wipes a secret held on the stack or in a result when it goes out of
// scope, on every way out of the function that holds it.
struct secret_wipe {
    void* data = nullptr;
    size_t size = 0;                     // bytes
    ~secret_wipe() { explicit_bzero(data, size); }
};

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
int decrypt_block(const server* s, const uint8_t* block, size_t n, uint8_t* out)
{
    if (!s->rsa_key || n > LOGIN_BLOCK_MAX) {
        return -1;
    }
    return rsa_crypt(s->rsa_key.get(), block, n, out, LOGIN_BLOCK_MAX);
}

// Copies a text field of the decrypted block from pos, ended by the first
// whitespace byte or after max bytes; false when the block ends before either.
bool read_text(reader* r, int pos, int max, char* out)
{
    r->pos = pos;
    int n = 0;
    while (n < max) {
        uint8_t c = get8(r);
        if (r->failed) {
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

// Reads the header of a newer login (revision, block length) into p and
// points *block at the encrypted block. Its length, or -1 with the
// connection dropped.
int read_header_203(player* p, const uint8_t* msg, size_t len, const uint8_t** block)
{
    reader r{msg, len, NEW_MSG_REVISION};
    uint16_t revision = get16(&r);
    get8(&r); // unused
    uint8_t block_len = get8(&r);
    const uint8_t* encrypted = block_len <= LOGIN_BLOCK_MAX ? get_data(&r, block_len) : nullptr;
    if (encrypted == nullptr) {
        drop(p);
        return -1;
    }
    p->revision = static_cast<uint8_t>(revision);
    std::printf("got protocol rev %d\n", revision);
    *block = encrypted;
    return block_len;
}

// Reads an opened newer block (n bytes, or -1 when it did not open): the
// seeds, which turn the cipher on, then the name and the password. 0, or -1
// with the connection refused. The caller wipes the block.
int read_block_203(player* p, const uint8_t* block, int n)
{
    if (n < 0) {
        drop(p);
        return -1;
    }
    if (n < 1 || block[0] != LOGIN_BLOCK_MAGIC) {
        refuse(p, LOGIN_BAD_BLOCK);
        return -1;
    }
    reader r{block, static_cast<size_t>(n), NEW_BLOCK_SEEDS};
    uint32_t seeds[4];
    for (uint32_t& seed : seeds) {
        seed = get32(&r);
    }
    if (r.failed) {
        drop(p);
        return -1;
    }
    // The client folds the bytes this connection was sent into seeds 2 and 3:
    // a block recorded on another connection cannot log in here.
    if (seeds[2] != login_session_word(p) || seeds[3] != 0) {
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

    char name_text[LOGIN_TEXT_MAX + 1];
    char password[LOGIN_TEXT_MAX + 1];
    secret_wipe wipe{password, sizeof(password)};
    get32(&r); // unused
    bool ok = !r.failed && read_text(&r, NEW_BLOCK_NAME, LOGIN_TEXT_MAX, name_text) &&
              read_text(&r, NEW_BLOCK_PASSWORD, LOGIN_TEXT_MAX, password);
    if (!ok) {
        drop(p);
        return -1;
    }
    // the name's encoding wraps past 12 characters onto some other name
    if (!login_name_text_valid(name_text)) {
        refuse(p, LOGIN_INVALID);
        return -1;
    }
    uint64_t name = encode_username(name_text);
    if (!claim_name(p, name)) {
        return -1;
    }
    p->username = name;
    static_assert(sizeof(password) <= sizeof(p->password));
    std::memcpy(p->password, password, sizeof(password));
    char shown[32];
    decode_username(name, shown);
    std::printf("got username %s\n", shown);
    return 0;
}

// Reads the newer layout (one block with the seeds, name and password) and
// turns the cipher on, opening the block here. 0, or -1 with the connection
// refused.
int parse_login_protocol203(player* p, const uint8_t* msg, size_t len)
{
    const uint8_t* encrypted = nullptr;
    int block_len = read_header_203(p, msg, len, &encrypted);
    if (block_len < 0) {
        return -1;
    }
    uint8_t block[LOGIN_BLOCK_MAX] = {};
    secret_wipe wipe{block, sizeof(block)};
    int n = decrypt_block(p->mob.server, encrypted, static_cast<size_t>(block_len), block);
    return read_block_203(p, block, n);
}

// The character is loaded and may play: the after-login messages are queued
// (they leave in the tick's send phase, scrambled when the cipher is on) and
// the reply goes out at once.
void complete_login(player* p)
{
    int result = player_login_checked(p, nullptr);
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

// Hands a newer login's block to the login pool to be opened; the login goes
// on in login_finish_checks.
void begin_open(player* p, const uint8_t* msg, size_t len)
{
    server* s = p->mob.server;
    const uint8_t* encrypted = nullptr;
    int block_len = read_header_203(p, msg, len, &encrypted);
    if (block_len < 0) {
        return;
    }
    if (!s->rsa_key) {
        drop(p);
        return;
    }
    login_job job;
    job.kind = login_check::open;
    job.key = s->rsa_key.get();
    std::memcpy(job.block, encrypted, static_cast<size_t>(block_len));
    job.block_len = static_cast<uint8_t>(block_len);
    job.slot = p->mob.id;
    job.serial = ++s->login_serial;
    p->login_serial = job.serial;
    p->login_state = LOGIN_STATE_CHECKING;
    login_pool_submit(&s->login_pool, &job);
}

// Hands the password check to the login pool: against the stored hash of an
// existing account, or a new hash for a first login. The login goes on in
// login_finish_checks once the result is back.
void begin_check(player* p)
{
    server* s = p->mob.server;
    if (login_limit_blocked(&s->login_limits, p->username, p->address, get_time_ms())) {
        std::printf("too many failed logins\n");
        refuse(p, LOGIN_TOO_MANY_ATTEMPTS);
        return;
    }
    login_job job;
    int found = database_find_password(&s->database, p, job.stored, sizeof(job.stored));
    if (found < 0) {
        refuse(p, LOGIN_DATABASE_ERROR);
        return;
    }
    if (found == 0) {
        if (s->register_required) {
            refuse(p, LOGIN_INVALID);
            return;
        }
        job.kind = login_check::create;
        random_salt(job.salt, sizeof(job.salt));
    }
    static_assert(sizeof(job.password) >= sizeof(p->password));
    std::memcpy(job.password, p->password, strnlen(p->password, sizeof(p->password)));
    wipe_password(p);
    job.slot = p->mob.id;
    job.serial = ++s->login_serial;
    p->login_serial = job.serial;
    p->login_state = LOGIN_STATE_CHECKING;
    login_pool_submit(&s->login_pool, &job);
}

} // namespace

namespace {

// The player a result belongs to, or none when its connection was taken
// away or replaced while the check ran.
player* result_player(server* s, const login_result& r)
{
    player* p = r.slot >= 0 && r.slot < MAX_PLAYERS ? s->players[r.slot] : nullptr;
    if (p == nullptr || p->login_serial != r.serial || p->login_state != LOGIN_STATE_CHECKING ||
        p->removal) {
        return nullptr;
    }
    return p;
}

// Two connections of one name may both have been checked: the first to
// finish plays, the other hears that the name is in use.
bool name_taken_meanwhile(player* p)
{
    if (server_player_online(p->username)) {
        refuse(p, LOGIN_NAME_ONLINE);
        return true;
    }
    return false;
}

// The accounts of this tick's first logins, made in one transaction (one
// write to the disk however many), then loaded and entered one by one.
void create_and_enter(server* s, std::vector<login_result>& batch)
{
    player* players[LOGIN_CREATE_BATCH];
    const char* hashes[LOGIN_CREATE_BATCH];
    int created[LOGIN_CREATE_BATCH];
    int n = 0;
    for (const login_result& r : batch) {
        players[n] = s->players[r.slot];
        hashes[n] = r.hash;
        n++;
    }
    database_create_accounts(&s->database, players, hashes, n, created);
    for (int i = 0; i < n; i++) {
        player* p = players[i];
        if (created[i] < 0) {
            refuse(p, LOGIN_DATABASE_ERROR);
        } else if (created[i] == 0) {
            // another newcomer of the name came first and never gave this
            // connection's password
            if (!name_taken_meanwhile(p)) {
                refuse(p, LOGIN_INVALID);
            }
        } else {
            complete_login(p);
        }
    }
    batch.clear();
}

} // namespace

namespace {

// A registration's hash is back: the account is made, or the name was
// taken meanwhile. The connection ends after this tick whatever the result,
// and it never acts as a player.
void finish_registration(server* s, player* p, const login_result& r)
{
    p->removal = 1;
    player* one[1] = {p};
    const char* hashes[1] = {r.hash};
    int created[1] = {-1};
    if (r.status < 0) {
        std::fprintf(stderr, "password hashing failure\n");
    } else {
        database_create_accounts(&s->database, one, hashes, 1, created);
    }
    if (created[0] < 0) {
        net_send_login_reply(p, LOGIN_INVALID);
    } else if (created[0] == 0) {
        net_send_login_reply(p, LOGIN_NAME_TAKEN);
    } else {
        net_send_login_reply(p, LOGIN_REGISTERED);
    }
}

// Carries one result of the pool forward. A login of a name whose last
// session is still being saved waits in login_waiting: it must load what
// that session leaves, not what the database held before.
void finish_one(server* s, login_result& r, std::vector<login_result>& batch)
{
    secret_wipe wipe{r.block, sizeof(r.block)};
    player* p = result_player(s, r);
    if (p == nullptr) {
        return;
    }
    p->last_packet_tick = s->tick;  // the idle limit counts from the answer the client waited for
    if (r.registration) {
        finish_registration(s, p, r);  // asked for: made even if the peer went meanwhile
        return;
    }
    if (net_peer_closed(p)) {
        drop(p);  // the peer left while its check ran: nobody to log in
        return;
    }
    if (r.kind == login_check::open) {
        // the block is open: the name and password in it go to their check
        int read = read_block_203(p, r.block, r.block_len);
        if (read == 0) {
            begin_check(p);
        }
        return;
    }
    if (r.status < 0) {
        if (r.kind == login_check::verify) {
            std::printf("invalid password\n");
            login_limit_failed(&s->login_limits, p->username, p->address, get_time_ms());
            refuse(p, LOGIN_INVALID);
        } else {
            std::fprintf(stderr, "password hashing failure\n");
            refuse(p, LOGIN_DATABASE_ERROR);
        }
        return;
    }
    if (server_player_leaving(p->username)) {
        s->login_waiting.push_back(r);
        return;
    }
    if (name_taken_meanwhile(p)) {
        return;
    }
    if (r.kind == login_check::create) {
        p->login_state = LOGIN_STATE_CREATING;
        batch.push_back(r);
        return;
    }
    complete_login(p);
}

} // namespace

void login_finish_checks(server* s)
{
    std::vector<login_result>& batch = s->login_creates;
    // logins that waited for a save first, in their order
    std::vector<login_result> waiting;
    waiting.swap(s->login_waiting);
    for (login_result& r : waiting) {
        finish_one(s, r, batch);
    }

    login_result r;
    uint64_t start = 0;
    for (int n = 0; n < LOGIN_FINISH_PER_TICK && batch.size() < LOGIN_CREATE_BATCH; n++) {
        // the clock is read only once there is work: an idle tick never looks
        if (n > 0 && get_time_ms() - start >= LOGIN_FINISH_BUDGET_MS) {
            break;
        }
        if (!login_pool_take(&s->login_pool, &r)) {
            break;
        }
        if (n == 0) {
            start = get_time_ms();
        }
        finish_one(s, r, batch);
    }
    if (!batch.empty()) {
        create_and_enter(s, batch);
    }
}

int login_read_block(player* p, const uint8_t* block, int n)
{
    return read_block_203(p, block, n);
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
    return login_name_text_valid(text) && encode_username(text) == name;
}

bool login_name_text_valid(const char* text)
{
    size_t len = std::strlen(text);
    if (len == 0 || len > LOGIN_NAME_LENGTH_MAX) {
        return false;
    }
    // a blank, or anything the name's encoding turns into one, only between
    // two letters or digits: "Victim", "Victim " and "Victim  " are one name
    bool after_gap = true;
    for (size_t i = 0; i < len; i++) {
        bool gap = !std::isalnum(static_cast<unsigned char>(text[i]));
        if (gap && after_gap) {
            return false;
        }
        after_gap = gap;
    }
    return !after_gap;
}

int parse_login_protocol110(player* p, const uint8_t* msg, size_t len)
{
    if (!p->mob.server->protocol110) {
        net_send_login_reply(p, LOGIN_DISABLED);
        return -1;
    }
    if (p->username != USERNAME_NONE) {
        return -1;
    }
    reader r{msg, len};
    uint16_t revision = get16(&r);
    if (r.failed) {
        return -1;
    }
    p->revision = static_cast<uint8_t>(revision);
    std::printf("got version number: %d\n", revision);
    if (revision > OLD_EXTRA_FIELD_ABOVE) {
        get16(&r); // unused
    }
    uint64_t name = get64(&r);
    if (r.failed) {
        return -1;
    }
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
    secret_wipe wipe_password_text{password, sizeof(password)};
    uint8_t block[LOGIN_BLOCK_MAX];
    secret_wipe wipe_block{block, sizeof(block)};
    for (int i = 0; i < OLD_BLOCK_COUNT; i++) {
        uint8_t block_len = get8(&r);
        const uint8_t* encrypted = block_len <= LOGIN_BLOCK_MAX ? get_data(&r, block_len) : nullptr;
        if (encrypted == nullptr) {
            return -1;
        }
        int n = decrypt_block(p->mob.server, encrypted, block_len, block);
        if (n < OLD_BLOCK_PASSWORD_AT + OLD_BLOCK_PASSWORD_LEN) {
            return -1;
        }
        std::memcpy(password + i * OLD_BLOCK_PASSWORD_LEN, block + OLD_BLOCK_PASSWORD_AT, OLD_BLOCK_PASSWORD_LEN);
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
    p->username = name;
    return 0;
}

void login_process(player* p, const uint8_t* msg, size_t len)
{
    if (player_is_logged_in(p) || p->removal || p->login_state == LOGIN_STATE_CHECKING) {
        return;
    }
    if (p->revision == LOGIN_REVISION_OLD && p->login_state == LOGIN_STATE_CONNECTED) {
        if (parse_login_protocol110(p, msg, len) < 0) {
            drop(p);
            return;
        }
        begin_check(p);
        return;
    }
    if (p->revision == LOGIN_REVISION_NEW && p->login_state == LOGIN_STATE_LOGGING_IN) {
        if (!p->mob.server->protocol204) {
            refuse(p, LOGIN_DISABLED);
            return;
        }
        begin_open(p, msg, len);
        return;
    }
    // Any other combination is a connection whose earlier attempt failed.
    drop(p);
}

void login_process_register(player* p, const uint8_t* msg, size_t len)
{
    if (player_is_logged_in(p) || p->removal || p->login_state == LOGIN_STATE_CHECKING) {
        return;
    }
    if (!p->mob.server->client_registration) {
        refuse(p, LOGIN_DISABLED);
        return;
    }
    // After a session request the registration comes in the newer layout.
    int parsed = -1;
    if (p->login_state == LOGIN_STATE_LOGGING_IN && p->revision == LOGIN_REVISION_NEW) {
        if (!p->mob.server->protocol204) {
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
    // The new account's hash is made in the login pool like a first login's;
    // the account is written when it comes back (finish_registration).
    server* s = p->mob.server;
    login_job job;
    job.kind = login_check::create;
    job.registration = true;
    random_salt(job.salt, sizeof(job.salt));
    static_assert(sizeof(job.password) >= sizeof(p->password));
    std::memcpy(job.password, p->password, strnlen(p->password, sizeof(p->password)));
    wipe_password(p);
    job.slot = p->mob.id;
    job.serial = ++s->login_serial;
    p->login_serial = job.serial;
    p->login_state = LOGIN_STATE_CHECKING;
    login_pool_submit(&s->login_pool, &job);
}
