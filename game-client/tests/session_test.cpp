// Sessions against a scripted server on a loopback port: the session byte,
// the login block decrypted with the server's private key, every reply's
// lines, the world-full lockout, refusals at accept, reconnection, logout,
// and the in-game frame's keep-alive, cipher and the two logout answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fenclient.h"
#include "game/client_window.h"
#include "game/fake_server.h"
#include "opcodes.h"
#include "options.h"
#include "packet_stream.h"
#include "panel.h"
#include "surface.h"
#include "tempdir.h"
#include "ui/login.h"
#include "utility.h"

namespace {

// The log, clock and sleep hooks are plain functions that carry no state of their own, so what
// they record lives in these globals. SetUp clears the log and the sleep total but not g_now,
// which runs on from test to test; a test has to measure time from its current value.
std::vector<std::string> g_log;
uint32_t g_now = 100000;
int g_slept = 0;

void capture_log(int, const char* text)
{
    g_log.emplace_back(text);
}

// A client on the dummy video driver at the existing-user panel, pointed at
// a fake server, with a clock and sleep of the test's.
class session : public ::testing::Test {
  protected:
    void SetUp() override
    {
        old_ = std::filesystem::current_path();
        // Relative paths the client opens from here on resolve in the test's own directory, so
        // this has to come before the window is made.
        std::filesystem::current_path(dir_.path());
        window_ = std::make_unique<client_window>();
        fen = window_->fen.get();
        fenclient_create_surface(fen);
        fenclient_create_login_panels(fen);
        fenclient_reset_login_screen(fen);
        // 2 is the existing-user panel, the one whose status line status() reads.
        fen->login_screen = 2;
        fen->clock = [](fenclient*) { return g_now; };
        // Sleeping just adds to a total, so the long waits of a lockout or a reconnection take no
        // real time and can be checked to the millisecond.
        fen->sleep = [](fenclient*, int ms) { g_slept += ms; };
        // A copy of the client's own host with the log function replaced; everything else behaves
        // as before. The copy is a member because utility is handed its address, which must stay
        // valid until TearDown.
        host_ = fen->host;
        host_.log = capture_log;
        utility_set_host(&host_);
        g_log.clear();
        g_slept = 0;
    }
    void TearDown() override
    {
        // The host goes first, since host_ dies with the test object. The old directory is
        // restored before dir_ is destroyed, so the process is not left standing in a directory
        // that is gone.
        utility_set_host(nullptr);
        window_.reset();
        std::filesystem::current_path(old_);
    }

    // Copies the port and the public half of the server's key into the client, which is all a
    // login needs to reach it. It can be called again to point the same client at another server.
    void point_at(const fake_server& server)
    {
        std::snprintf(fen->server_host, sizeof fen->server_host, "127.0.0.1");
        fen->server_port = server.port();
        std::snprintf(fen->server_rsa_exponent, sizeof fen->server_rsa_exponent, "%s",
                      server.key().public_exponent.c_str());
        std::snprintf(fen->server_rsa_modulus, sizeof fen->server_rsa_modulus, "%s", server.key().modulus.c_str());
    }
    std::string status()
    {
        return panel_get_text(fen->panel_login_existing_user, fen->control_login_status);
    }
    // Matches a whole line, not a part of one, so the expected text must include any colour prefix
    // such as @cya@.
    bool logged(const std::string& line) const
    {
        for (const std::string& l : g_log) {
            if (l == line) return true;
        }
        return false;
    }
    // Update steps of the in-game frame until the condition holds.
    template <typename F>
    bool run_frames(F done, int steps = 400)
    {
        // The pause is real time, in which socket data can arrive; g_now does not move. The
        // default of 400 steps gives up after about 0.8 seconds, and the condition is tested once
        // more at the end.
        for (int i = 0; i < steps && !done(); i++) {
            fenclient_handle_packets(fen);
            usleep(2000);
        }
        return done();
    }

    tempdir dir_;
    std::filesystem::path old_;
    std::unique_ptr<client_window> window_;
    engine_host host_;
    fenclient* fen = nullptr;
};

// The form in which names and passwords travel: at most 20 characters, anything but a letter or
// digit turned into an underscore, then spaces up to 20. "Walker Two" becomes "Walker_Two" and ten
// spaces. The cast matters because isalnum is undefined for a negative char.
std::string padded(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (out.size() == 20) break;
        out.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    }
    out.resize(20, ' ');
    return out;
}

TEST_F(session, the_login_block_carries_the_seeds_name_and_password)
{
    fake_server server({fake_behaviour{}});
    point_at(server);
    fenclient_login(fen, "Walker Two", "pass-word", 0);
    ASSERT_TRUE(server.wait_connections(0));
    EXPECT_TRUE(logged("Login response: 0"));
    EXPECT_TRUE(logged("Verb: Session id: 1311768464867721216"));   // 0x12345678 << 32
    EXPECT_EQ(fen->logged_in, 1);
    EXPECT_EQ(fen->login_screen, 0);
    EXPECT_STREQ(fen->session_username, "Walker Two");
    EXPECT_STREQ(fen->session_password, "pass-word");

    std::vector<fake_connection> seen = server.connections();
    ASSERT_EQ(seen.size(), 1u);
    const fake_connection& c = seen[0];
    EXPECT_TRUE(c.got_session);
    // Five bits of the encoded name, bits 16 to 20, so the byte lies between 0 and 31. The name is
    // encoded in its padded form.
    EXPECT_EQ(c.session_byte, static_cast<int>((encode_username(padded("Walker Two").c_str()) >> 16) & 31));
    // Six header bytes and the 64 bytes of the encrypted block, whose length is in login[5].
    ASSERT_EQ(c.login.size(), 70u);
    EXPECT_EQ(c.login[0], OP_CLI_LOGIN);
    EXPECT_EQ(c.login[1], 0);                         // not reconnecting
    // The version is sent high byte first.
    EXPECT_EQ(c.login[2] << 8 | c.login[3], 203);
    EXPECT_EQ(c.login[4], 0);
    EXPECT_EQ(c.login[5], 64);
    // 1 leading byte, 8 of random seed, 12 that start with the session id, and two texts of 20
    // characters with a newline each: 1 + 8 + 12 + 42 = 63. This has to be an ASSERT, because the
    // copy below reads the first nine bytes.
    ASSERT_EQ(c.block.size(), 63u);
    std::vector<uint8_t> expected = {10};
    expected.resize(9);                               // seed words 0 and 1: from the OS, unknown here
    // The session id 0x12345678 << 32 as eight bytes, high byte first, and then four zero bytes.
    for (uint8_t b : {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0, 0, 0, 0, 0}) expected.push_back(b);
    std::string texts = padded("Walker Two") + "\n" + padded("pass-word") + "\n";
    expected.insert(expected.end(), texts.begin(), texts.end());
    // The random bytes cannot be predicted, so they are taken over from the block itself to let
    // the rest be compared exactly. The last check makes sure that they were not simply left at
    // zero.
    std::copy(c.block.begin() + 1, c.block.begin() + 9, expected.begin() + 1);
    EXPECT_EQ(c.block, expected);
    EXPECT_NE(std::vector<uint8_t>(c.block.begin() + 1, c.block.begin() + 9), std::vector<uint8_t>(8, 0));

    // the block's words seed the cipher of the next message
    fenclient_request_logout(fen);
    // Requesting a logout only queues the message; the flush puts it on the wire. The server
    // recognises the opcode only if both sides seeded their ciphers from the same words.
    ASSERT_EQ(packet_stream_flush(fen->packet_stream, 0), 0);
    EXPECT_TRUE(server.wait_frame(0, OP_CLI_LOGOUT));
}

TEST_F(session, every_refusal_shows_its_two_lines)
{
    // -1 stands for a server that sends no reply at all. Reply 14 is left out because it also
    // starts the world-full lockout, which has tests of its own; these must leave the timer at 0.
    const struct { int reply; const char* status; } cases[] = {
        {-1, "Error unable to login. Server timed out"},
        {3, "Invalid username or password. Try again, or create a new account"},
        {4, "That username is already logged in. Wait 60 seconds then retry"},
        {5, "The client has been updated. Please reload this page"},
        {6, "You may only use 1 character at once. Your ip-address is already in use"},
        {7, "Login attempts exceeded! Please try again in 5 minutes"},
        {8, "Error unable to login. Server rejected session"},
        {9, "Error unable to login. Loginserver rejected session"},
        {10, "That username is already in use. Wait 60 seconds then retry"},
        {11, "Account temporarily disabled. Check your message inbox for details"},
        {12, "Account permanently disabled. Check your message inbox for details"},
        {15, "You need a members account to login to this world"},
        {16, "Error - no reply from loginserver. Please try again"},
        {17, "Error - failed to decode profile. Contact customer support"},
        {18, "Account suspected stolen. Press \"recover a locked account\" on front page."},
        {20, "Error - loginserver mismatch Please try a different world"},
        {21, "Unable to login. That is not an DH-Classic account"},
        {22, "Password suspected stolen. Press \"change your password\" on front page."},
        {2, "Error unable to login. Unrecognised response code"},
        {13, "Error unable to login. Unrecognised response code"},
        {19, "Error unable to login. Unrecognised response code"},
        {23, "Error unable to login. Unrecognised response code"},
        {26, "Error unable to login. Unrecognised response code"},
        {255, "Error unable to login. Unrecognised response code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        fake_behaviour b;
        b.reply = c.reply;
        fake_server server({b});
        point_at(server);
        g_log.clear();
        fenclient_login(fen, "walker", "secret", 0);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(fen->logged_in, 0);
        EXPECT_EQ(fen->world_full_timer, 0);
        EXPECT_TRUE(logged("Login response: " + std::to_string(c.reply)));
    }
}

TEST_F(session, replies_1_and_25_log_in_like_0)
{
    for (int reply : {1, 25}) {
        SCOPED_TRACE(reply);
        fake_behaviour b;
        b.reply = reply;
        fake_server server({b});
        point_at(server);
        // The login ends with a logout in each round, so that the second reply is not judged by
        // the state the first one left.
        fen->logged_in = 0;
        fenclient_login(fen, "walker", "secret", 0);
        EXPECT_EQ(fen->logged_in, 1);
        fenclient_logout(fen);
    }
}

// Every reply byte, and none, against one server that answers each
// connection with the next.
TEST_F(session, every_reply_shows_its_two_lines_or_logs_in)
{
    // Replies that are neither in this table nor one of the three that log in, 0, 1 and 25, must
    // show the unrecognised text.
    const std::map<int, std::string> listed = {
        {-1, "Error unable to login. Server timed out"},
        {3, "Invalid username or password. Try again, or create a new account"},
        {4, "That username is already logged in. Wait 60 seconds then retry"},
        {5, "The client has been updated. Please reload this page"},
        {6, "You may only use 1 character at once. Your ip-address is already in use"},
        {7, "Login attempts exceeded! Please try again in 5 minutes"},
        {8, "Error unable to login. Server rejected session"},
        {9, "Error unable to login. Loginserver rejected session"},
        {10, "That username is already in use. Wait 60 seconds then retry"},
        {11, "Account temporarily disabled. Check your message inbox for details"},
        {12, "Account permanently disabled. Check your message inbox for details"},
        {14, "Sorry! This world is currently full. Please try a different world"},
        {15, "You need a members account to login to this world"},
        {16, "Error - no reply from loginserver. Please try again"},
        {17, "Error - failed to decode profile. Contact customer support"},
        {18, "Account suspected stolen. Press \"recover a locked account\" on front page."},
        {20, "Error - loginserver mismatch Please try a different world"},
        {21, "Unable to login. That is not an DH-Classic account"},
        {22, "Password suspected stolen. Press \"change your password\" on front page."},
    };
    // 257 behaviours, for -1 to 255, used up one per connection. A login that stopped before
    // connecting would leave every later reply one step behind.
    std::vector<fake_behaviour> script;
    for (int reply = -1; reply < 256; reply++) {
        fake_behaviour b;
        b.reply = reply;
        script.push_back(b);
    }
    fake_server server(script);
    point_at(server);
    for (int reply = -1; reply < 256; reply++) {
        SCOPED_TRACE(reply);
        g_log.clear();
        // Reply 14 sets this timer, and while it runs a login is refused without connecting. Left
        // running, it would put the client out of step with the script from reply 15 on.
        fen->world_full_timer = 0;
        fenclient_login(fen, "walker", "secret", 0);
        EXPECT_TRUE(logged("Login response: " + std::to_string(reply)));
        if (reply == 0 || reply == 1 || reply == 25) {
            EXPECT_EQ(fen->logged_in, 1);
            fenclient_logout(fen);
            // A successful login leaves the screen at 0, so the panel is chosen again for the
            // refusals that follow.
            fen->login_screen = 2;
            continue;
        }
        EXPECT_EQ(fen->logged_in, 0);
        auto it = listed.find(reply);
        EXPECT_EQ(status(), it != listed.end() ? it->second : "Error unable to login. Unrecognised response code");
        EXPECT_EQ(fen->world_full_timer, reply == 14 ? 1500 : 0);
    }
}

TEST_F(session, a_full_world_locks_logins_out_for_1500_steps)
{
    fake_behaviour full;
    full.reply = 14;
    // The second behaviour waits for the third login, as the second login never reaches the
    // server.
    fake_server server({full, fake_behaviour{}});
    point_at(server);
    fenclient_login(fen, "walker", "secret", 0);
    EXPECT_EQ(status(), "Sorry! This world is currently full. Please try a different world");
    EXPECT_EQ(fen->world_full_timer, 1500);
    fenclient_login(fen, "walker", "secret", 0);       // refused here, without connecting
    EXPECT_EQ(status(), "Sorry! the server is currently full. Please try again later");
    // The local refusal pauses for 2000 ms through the sleep hook. Its text also differs from the
    // one for the server's reply 14, so the two can be told apart.
    EXPECT_EQ(g_slept, 2000);
    EXPECT_EQ(server.connections().size(), 1u);
    // Stands in for the 1500 steps that would run the timer down.
    fen->world_full_timer = 0;
    fenclient_login(fen, "walker", "secret", 0);
    EXPECT_EQ(fen->logged_in, 1);
}

TEST_F(session, a_refusal_at_accept_is_read_from_the_session_answer)
{
    // The server turns the client away as it connects, so the code arrives where the session id is
    // expected. It must be understood as the same code in a login reply, including the 1500 steps
    // for 14.
    for (int code : {6, 14}) {
        SCOPED_TRACE(code);
        fake_behaviour b;
        b.accept_refusal = code;
        fake_server server({b});
        point_at(server);
        fen->world_full_timer = 0;
        fenclient_login(fen, "walker", "secret", 0);
        EXPECT_EQ(status(), code == 6 ? "You may only use 1 character at once. Your ip-address is already in use"
                                      : "Sorry! This world is currently full. Please try a different world");
        EXPECT_EQ(fen->world_full_timer, code == 14 ? 1500 : 0);
    }
}

TEST_F(session, no_session_no_connection_and_no_key_stop_before_a_login_goes)
{
    {
        fake_behaviour zero;
        // A session id of 0 means that the login server is offline, and the client must not send a
        // login block after it.
        zero.zero_session = true;
        fake_server server({zero});
        point_at(server);
        fenclient_login(fen, "walker", "secret", 0);
        EXPECT_EQ(status(), "Login server offline. Please try again in a few mins");
        // Closing this end lets the server see the end of the stream, so an empty login means that
        // none was sent and not that one is still on its way.
        packet_stream_close(fen->packet_stream);
        ASSERT_TRUE(server.wait_connections(1));
        EXPECT_TRUE(server.connections()[0].login.empty());
    }
    {
        fake_behaviour cut;
        // A connection that ends before the session id is reported like one that could not be
        // made.
        cut.close_before_session = true;
        fake_server server({cut});
        point_at(server);
        fenclient_login(fen, "walker", "secret", 0);
        EXPECT_EQ(status(), "Sorry! Unable to connect. Check internet settings or try another world");
    }
    {
        fake_server server({fake_behaviour{}});
        point_at(server);
        // An empty modulus counts as no key. The check comes before the connection, so the socket
        // stays at -1 and the server sees nobody.
        fen->server_rsa_modulus[0] = 0;
        fenclient_login(fen, "walker", "secret", 0);
        EXPECT_EQ(status(), "Error unable to login. No valid key for this world");
        EXPECT_EQ(fen->packet_stream->socket, -1);
        server.stop_listening();
        EXPECT_TRUE(server.connections().empty());
    }
    // The servers above are gone by now, which does not matter: an empty password is refused
    // before anything else is tried.
    fenclient_login(fen, "walker", "", 0);
    EXPECT_EQ(status(), "You must enter both a username and a password - Please try again");
}

TEST_F(session, a_lost_connection_reconnects_with_the_same_name)
{
    fake_behaviour drop_after_login;
    drop_after_login.close_after = true;
    fake_server server({drop_after_login, fake_behaviour{}});
    point_at(server);
    fenclient_login(fen, "walker", "secret", 0);
    ASSERT_EQ(fen->logged_in, 1);
    ASSERT_TRUE(server.wait_connections(1));
    // Both parts are needed: the second connection shows up before its login has been answered.
    ASSERT_TRUE(run_frames([&] { return server.connections().size() >= 2 && fen->logged_in; }));
    std::vector<fake_connection> seen = server.connections();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].login[1], 1);                   // reconnecting
    // The first 21 bytes hold the seed and session id, which belong to one login. From there on
    // come the name and password, which must be the same both times.
    EXPECT_EQ(std::vector<uint8_t>(seen[1].block.begin() + 21, seen[1].block.end()),
              std::vector<uint8_t>(seen[0].block.begin() + 21, seen[0].block.end()));
    EXPECT_EQ(fen->reconnect_attempts, 0);
    fenclient_request_logout(fen);                    // the new stream's ciphers are freshly seeded
    ASSERT_EQ(packet_stream_flush(fen->packet_stream, 0), 0);
    EXPECT_TRUE(server.wait_frame(1, OP_CLI_LOGOUT));
}

TEST_F(session, with_nobody_answering_reconnection_gives_up_after_11_attempts)
{
    fake_behaviour drop_after_login;
    drop_after_login.close_after = true;
    fake_server server({drop_after_login, fake_behaviour{}});
    point_at(server);
    fenclient_login(fen, "walker", "secret", 0);
    ASSERT_TRUE(server.wait_connections(1));
    // From here each attempt to connect is refused at once. The log is cleared next so that the
    // count covers the reconnection alone.
    server.stop_listening();
    g_log.clear();
    ASSERT_TRUE(run_frames([&] { return !fen->logged_in || fen->login_screen == 2; }));
    int refused = 0;
    // rfind with position 0 tests whether the line starts with the text, and each match adds 1.
    for (const std::string& l : g_log) refused += l.rfind("connect() error:", 0) == 0;
    EXPECT_EQ(refused, 11);
    // Ten waits lie between eleven attempts, each 313 * 16 = 5008 ms, 50080 ms in all. There is no
    // wait after the last attempt.
    EXPECT_EQ(g_slept, 10 * 313 * 16);
    EXPECT_EQ(fen->login_screen, 2);
    EXPECT_EQ(status(), "Sorry! Unable to connect. Check internet settings or try another world");
    // Giving up also wipes the password.
    EXPECT_STREQ(fen->session_password, "");
}

TEST_F(session, a_lost_connection_during_a_logout_goes_to_the_login_screen)
{
    fake_behaviour drop_after_login;
    drop_after_login.close_after = true;
    fake_server server({drop_after_login});
    point_at(server);
    fenclient_login(fen, "walker", "secret", 0);
    // The value that a logout request sets, so the client takes the loss of the connection for the
    // end of the logout and does not reconnect.
    fen->logout_timeout = 1000;
    ASSERT_TRUE(server.wait_connections(1));
    // The login already left login_screen at 0, so it is the closed stream that shows the loss was
    // noticed.
    ASSERT_TRUE(run_frames([&] { return fen->login_screen == 0 && fen->packet_stream->closed; }, 50));
    // Thirty more steps give a wrongly started reconnection the chance to show up as a second
    // connection.
    for (int i = 0; i < 30; i++) fenclient_handle_packets(fen);
    EXPECT_EQ(server.connections().size(), 1u);
}

TEST_F(session, the_connection_lost_box_is_drawn_over_the_view)
{
    surface* s = fen->surface;
    // A colour that is neither the box's white nor its black, so pixels the box leaves alone can
    // be recognised.
    surface_draw_box(s, 0, 0, s->width, s->height, 0x123456);
    fenclient_draw_connection_lost(fen);
    const int cx = s->width / 2;
    const int cy = s->height / 2;
    // The top byte of a pixel is masked off, so that just the colour is compared.
    auto at = [&](int x, int y) { return s->pixels[y * s->width + x] & 0xffffff; };
    EXPECT_EQ(at(cx - 140, cy - 26), 0xffffffu);       // the outline's corners
    // The outline runs from cx - 140 to cx + 139 and from cy - 26 to cy + 23, both ends included:
    // 280 by 50 pixels. The last two checks look one pixel beyond it.
    EXPECT_EQ(at(cx + 139, cy + 23), 0xffffffu);
    EXPECT_EQ(at(cx - 138, cy - 24), 0u);              // the black inside
    EXPECT_EQ(at(cx - 141, cy - 26), 0x123456u);       // the view around it
    EXPECT_EQ(at(cx, cy + 24), 0x123456u);
}

// The in-game frame on a socket pair whose other end plays the server, with
// both ciphers seeded alike.
class game_frame : public session {
  protected:
    void SetUp() override
    {
        session::SetUp();
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        fen->packet_stream = new packet_stream;
        packet_stream_adopt(fen->packet_stream, ends[0]);
        peer_ = ends[1];
        // All four generators start alike, but each keeps its own position. server_out_ runs in
        // step with the client's isaac_in and server_in_ with its isaac_out. Drawing one number
        // too many or too few on either side garbles every later opcode in that direction.
        for (isaac* s : {&fen->packet_stream->isaac_in, &fen->packet_stream->isaac_out, &server_out_, &server_in_}) {
            *s = {};
            s->results[0] = 7;
            s->results[2] = 99;
            isaac_init(s, 1);
        }
        fen->packet_stream->cipher_on = 1;
        // The client is put straight into a session without a login, so the name and password are
        // filled in by hand.
        fen->logged_in = 1;
        std::strcpy(fen->session_username, "walker");
        std::strcpy(fen->session_password, "secret");
        // Starting from the current time keeps a keep-alive from being due on the first step.
        fen->keep_alive_time = g_now;
    }
    void TearDown() override
    {
        ::close(peer_);
        session::TearDown();
    }
    // A message from the server, its opcode scrambled.
    void server_sends(std::vector<uint8_t> body)
    {
        // Only the opcode is scrambled, by adding the next cipher number modulo 256. It must be
        // done before the frame is built: in a message of one byte the last byte, which is moved
        // to the front, is the opcode itself.
        body[0] = static_cast<uint8_t>(body[0] + isaac_next(&server_out_));
        // The short frame is the length, the last byte of the body, then the rest. {99, 1, 2, 3}
        // goes out as 4, 3, the scrambled opcode, 1, 2. Lengths of 160 and more use two length
        // bytes, so this helper is for shorter messages.
        std::vector<uint8_t> wire = {static_cast<uint8_t>(body.size()), body.back()};
        wire.insert(wire.end(), body.begin(), body.end() - 1);
        ASSERT_EQ(send(peer_, wire.data(), wire.size(), 0), static_cast<ssize_t>(wire.size()));
    }
    // The opcodes the client has sent, descrambled.
    std::vector<int> client_sent()
    {
        std::vector<int> ops;
        uint8_t buf[4096];
        ssize_t n;
        // Takes what has already arrived and does not wait, so a client that sent nothing gives an
        // empty list. What is read is consumed, and the next call reports only newer messages.
        while ((n = recv(peer_, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
            for (ssize_t i = 0; i < n;) {
                int length = buf[i];
                // The moved last byte comes before the opcode, except in a message of one byte,
                // where it is the opcode.
                int op = length == 1 ? buf[i + 1] : buf[i + 2];
                // Every opcode must be descrambled in the order sent, even those a test does not
                // care about, or server_in_ falls out of step.
                ops.push_back(static_cast<uint8_t>(op - isaac_next(&server_in_)));
                i += 1 + length;
            }
        }
        return ops;
    }
    int peer_ = -1;
    isaac server_out_;
    isaac server_in_;
};

TEST_F(game_frame, one_keep_alive_after_5000_ms_without_output)
{
    for (int i = 0; i < 20; i++) fenclient_handle_packets(fen);
    g_now += 5000;
    for (int i = 0; i < 20; i++) fenclient_handle_packets(fen);
    EXPECT_TRUE(client_sent().empty());               // 5000 ms is not more than 5000
    g_now += 1;
    for (int i = 0; i < 20; i++) fenclient_handle_packets(fen);
    // Another 4000 ms is too short for a second keep-alive, as the first one restarted the count.
    g_now += 4000;
    for (int i = 0; i < 20; i++) fenclient_handle_packets(fen);
    EXPECT_EQ(client_sent(), std::vector<int>{OP_CLI_KEEPALIVE});

    // output pending in every step keeps the keep-alive away
    for (int i = 0; i < 40; i++) {
        // Forty seconds pass in all, far more than 5000 ms, but each step finds a logout waiting
        // to be sent, and that output counts as a sign of life.
        g_now += 1000;
        fenclient_request_logout(fen);
        fenclient_handle_packets(fen);
    }
    ASSERT_EQ(packet_stream_flush(fen->packet_stream, 0), 0);
    std::vector<int> sent = client_sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), OP_CLI_KEEPALIVE), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), OP_CLI_LOGOUT), 40);
}

TEST_F(game_frame, an_unknown_message_advances_the_cipher_and_183_then_4_end_the_session)
{
    fen->logout_timeout = 1000;
    // Opcode 99 is not one the client handles. It still uses up a cipher number; if it did not,
    // the refusal sent right after it would be decoded as some other opcode.
    server_sends({99, 1, 2, 3});
    server_sends({OP_SRV_LOGOUT_REJECT});
    // One call reads one message, so the refusal stays in the socket until the second call.
    fenclient_handle_packets(fen);
    EXPECT_EQ(fen->logout_timeout, 1000);             // dropped
    fenclient_handle_packets(fen);
    // The refusal cancels the pending logout and the session goes on.
    EXPECT_EQ(fen->logout_timeout, 0);
    EXPECT_TRUE(logged("@cya@Sorry, you can't logout at the moment"));
    EXPECT_EQ(fen->logged_in, 1);

    server_sends({OP_SRV_LOGOUT});
    fenclient_handle_packets(fen);
    EXPECT_EQ(fen->logged_in, 0);
    EXPECT_EQ(fen->login_screen, 0);
    EXPECT_STREQ(fen->session_username, "");
    EXPECT_STREQ(fen->session_password, "");
    // The client announces that it is closing before it drops the session. An empty name and
    // password leave nothing to reconnect with.
    EXPECT_EQ(client_sent(), std::vector<int>{OP_CLI_CLOSE_CONNECTION});
}

TEST_F(game_frame, a_logout_is_refused_in_and_after_combat)
{
    // Above 450 the player counts as fighting; from 450 down to 1 the fight is over but still too
    // recent. 451 and 450 sit on either side of that border.
    const struct { int combat_timeout; const char* line; } cases[] = {
        {451, "@cya@You can't logout during combat!"},
        {450, "@cya@You can't logout for 10 seconds after combat"},
        {1, "@cya@You can't logout for 10 seconds after combat"},
    };
    for (const auto& c : cases) {
        g_log.clear();
        fen->combat_timeout = c.combat_timeout;
        fenclient_request_logout(fen);
        EXPECT_TRUE(logged(c.line)) << c.combat_timeout;
        // The refusal comes from the client itself, so nothing may be queued for the server.
        EXPECT_FALSE(packet_stream_has_output(fen->packet_stream));
    }
    fen->combat_timeout = 0;
    fenclient_request_logout(fen);
    EXPECT_EQ(fen->logout_timeout, 1000);
    ASSERT_EQ(packet_stream_flush(fen->packet_stream, 0), 0);
    EXPECT_EQ(client_sent(), std::vector<int>{OP_CLI_LOGOUT});
}

TEST_F(game_frame, frames_of_length_0_160_and_past_5000)
{
    std::vector<uint8_t> wire = {0};                  // a zero length: no message
    std::vector<uint8_t> big(160, 1);
    // A full-length message with an unknown opcode. Its cipher number is drawn here, before
    // server_sends draws the next one, to match the order on the wire.
    big[0] = static_cast<uint8_t>(99 + isaac_next(&server_out_));
    // A long length is two bytes, the high part plus 160 and then the low part, so 160 is sent as
    // 160, 160. In this form the body follows in its own order, with no byte moved to the front.
    wire.push_back(160);
    wire.push_back(160);
    wire.insert(wire.end(), big.begin(), big.end());
    ASSERT_EQ(send(peer_, wire.data(), wire.size(), 0), static_cast<ssize_t>(wire.size()));
    // This is understood only if the empty frame used neither a byte too many nor a cipher number,
    // and the long frame exactly its 160 bytes and one number.
    server_sends({OP_SRV_LOGOUT_REJECT});
    fen->logout_timeout = 5;
    ASSERT_TRUE(run_frames([&] { return fen->logout_timeout == 0; }, 10));

    // 5001 is 19 * 256 + 137, so the bytes are 179 and 137. The length alone is enough to close
    // the stream; no body is sent.
    const uint8_t too_long[] = {static_cast<uint8_t>((5001 >> 8) + 160), static_cast<uint8_t>(5001 & 255)};
    ASSERT_EQ(send(peer_, too_long, 2, 0), 2);
    fen->server_host[0] = 0;                          // the reconnection finds no server
    fen->server_port = 1;
    // A key has to be present, or the reconnection would stop at the key check and never try to
    // connect.
    std::strcpy(fen->server_rsa_exponent, "010001");
    std::strcpy(fen->server_rsa_modulus, "c5");
    fenclient_handle_packets(fen);                    // read: the stream closes
    EXPECT_EQ(fen->packet_stream->closed, 1);
    fenclient_handle_packets(fen);                    // the next flush fails: reconnect, give up
    EXPECT_EQ(fen->logged_in, 0);
    EXPECT_EQ(fen->login_screen, 2);
}

TEST_F(game_frame, a_reconnection_without_a_key_ends_on_the_login_screen)
{
    packet_stream_close(fen->packet_stream);
    fen->keep_alive_time = 0;                         // a keep-alive is due: its flush fails
    // The fixture sets no server key, so the reconnection ends before it opens a socket, which the
    // -1 below confirms.
    ASSERT_TRUE(run_frames([&] { return !fen->logged_in; }, 30));
    EXPECT_EQ(fen->login_screen, 2);
    EXPECT_EQ(status(), "Error unable to login. No valid key for this world");
    EXPECT_EQ(fen->packet_stream->socket, -1);
}

} // namespace
