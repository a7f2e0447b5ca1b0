// The sleep screen over the socket pair: the word picture of a scripted
// message, the words and the two connection commands typed on it, the strip
// that asks for another picture, and the fatigue line.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "fenclient.h"
#include "game/client_session.h"
#include "opcodes.h"
#include "packet_stream.h"
#include "surface.h"
#include "ui/sleep.h"
#include "utility.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFF;

class sleep_screen : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { session_ = new client_session; }
    static void TearDownTestSuite()
    {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(session_->fen, nullptr) << session_->game.error;
        fen = session_->fen;
        session_->relog();
        session_->sent();
        fen->is_sleeping = 1;
        fen->sleep_marker_sent = 1;
        fen->sleep_message = nullptr;
    }
    void type_line(const char* text)
    {
        std::snprintf(fen->input_text_current, sizeof fen->input_text_current, "%s", text);
        std::snprintf(fen->input_text_final, sizeof fen->input_text_final, "%s", text);
    }
    // The sleep words sent since the last call.
    std::vector<std::vector<uint8_t>> words()
    {
        std::vector<std::vector<uint8_t>> out;
        for (auto& f : session_->sent())
            if (!f.empty() && f[0] == OP_CLI_SLEEP_WORD)
                out.push_back(f);
        return out;
    }
    static std::vector<uint8_t> word_frame(const char* word, bool marker)
    {
        message_writer f(OP_CLI_SLEEP_WORD);
        f.text(word);
        if (marker)
            f.byte(0);
        return f.body;
    }
    const std::vector<uint32_t>& picture() const
    {
        return fen->surface->sprite_pixels[static_cast<size_t>(fen->sprite_texture + 1)];
    }

    static client_session* session_;
    fenclient* fen = nullptr;
};

client_session* sleep_screen::session_ = nullptr;

// Row 0: 10 black, then white to the end; row 1 copies 3, turns pixel 3 over
// and copies the rest; rows 2..39 copy row 1 whole.
std::vector<uint8_t> scripted_picture(int rows)
{
    message_writer m(OP_SRV_SLEEP_OPEN);
    m.byte(10).byte(245);
    if (rows > 1)
        m.byte(3).byte(251);
    for (int r = 2; r < rows; r++)
        m.byte(255);
    return m.body;
}

} // namespace

TEST_F(sleep_screen, a_scripted_picture_decodes_and_bad_ones_stay_inside)
{
    fen->is_sleeping = 0;
    session_->deliver(scripted_picture(40));
    ASSERT_EQ(fen->is_sleeping, 1);
    const int slot = fen->sprite_texture + 1;
    ASSERT_EQ(fen->surface->sprite_width[static_cast<size_t>(slot)], SURFACE_SLEEP_WIDTH);
    ASSERT_EQ(picture().size(), static_cast<size_t>(SURFACE_SLEEP_WIDTH * SURFACE_SLEEP_HEIGHT));
    for (int row = 0; row < SURFACE_SLEEP_HEIGHT; row++) {
        for (int x = 0; x < SURFACE_SLEEP_WIDTH; x++) {
            const uint32_t want = x < 10 && !(row > 0 && x == 3) ? 0u : WHITE;
            ASSERT_EQ(picture()[static_cast<size_t>(row * SURFACE_SLEEP_WIDTH + x)], want) << row << "," << x;
        }
    }
    // a message cut in row 5 is refused: the picture before stays
    const std::vector<uint32_t> before = picture();
    session_->deliver(scripted_picture(5));
    EXPECT_EQ(picture(), before);
    // runs far past each row and past the image's end stay inside it
    message_writer over(OP_SRV_SLEEP_OPEN);
    for (int i = 0; i < 200; i++)
        over.byte(250).byte(250);
    session_->deliver(over.body);
    EXPECT_EQ(picture().size(), static_cast<size_t>(SURFACE_SLEEP_WIDTH * SURFACE_SLEEP_HEIGHT));
    // a frame with the picture draws within the surface
    fenclient_draw_sleep(fen);
}

TEST_F(sleep_screen, a_word_is_sent_with_the_marker_byte_once)
{
    fen->sleep_marker_sent = 0;
    type_line("bluefish");
    fenclient_handle_sleep_input(fen);
    EXPECT_STREQ(fen->sleep_message, "Please wait...");
    EXPECT_STREQ(fen->input_text_current, "");
    EXPECT_STREQ(fen->input_text_final, "");
    EXPECT_EQ(fen->sleep_marker_sent, 1);
    type_line("Redfish");
    fenclient_handle_sleep_input(fen);
    fenclient_handle_sleep_input(fen);   // nothing typed: nothing sent
    const auto sent = words();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], word_frame("bluefish", true));
    EXPECT_EQ(sent[1], word_frame("Redfish", false));
}

// The commands close or log out: each runs on a stream of its own over a
// fresh socket pair, so the session's own stays open for the other tests.
TEST_F(sleep_screen, the_two_commands_run_once_in_any_case)
{
    const struct {
        const char* line;
        bool closes;
        bool logs_out;
    } lines[] = {
        {"::lostcon", true, false},   {"::LostCon", true, false},      {"::closecon", false, true},
        {"::CLOSECONnow", false, true}, {"::lostco", false, false},
    };
    packet_stream* own = fen->packet_stream;
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        auto scratch = std::make_unique<packet_stream>();
        packet_stream_adopt(scratch.get(), fds[0]);
        fen->packet_stream = scratch.get();
        fen->logged_in = 1;
        fen->is_sleeping = 1;
        fen->sleep_message = nullptr;
        type_line(l.line);
        fenclient_handle_sleep_input(fen);
        fenclient_handle_sleep_input(fen);   // the line is gone: nothing runs twice
        EXPECT_STREQ(fen->input_text_current, "");
        EXPECT_STREQ(fen->input_text_final, "");
        EXPECT_EQ(scratch->closed == 1, l.closes);
        EXPECT_EQ(fen->logged_in, l.logs_out ? 0 : 1);
        const bool word = !l.closes && !l.logs_out;
        EXPECT_EQ(fen->sleep_message != nullptr, word);
        if (fen->packet_stream == scratch.get()) {
            packet_stream_close(scratch.get());
        }
        fen->packet_stream = own;
        ::close(fds[1]);
    }
    session_->relog();
}

TEST_F(sleep_screen, only_the_strip_under_the_picture_asks_for_another)
{
    ASSERT_EQ(fen->surface->width, 512);
    ASSERT_EQ(fen->surface->height, 346);
    // cx 256, cy 173: the strip lies strictly inside x 56..456, y 275..310
    const struct {
        int x, y;
        bool asks;
    } presses[] = {
        {256, 276, true},  {256, 309, true},  {57, 290, true},   {455, 290, true},
        {256, 275, false}, {256, 310, false}, {56, 290, false},  {456, 290, false},
        {256, 250, false},   // the picture itself
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        fen->sleep_message = nullptr;
        type_line("half");
        fen->input_text_final[0] = '\0';
        fen->mouse_x = p.x;
        fen->mouse_y = p.y;
        fen->mouse_button_down = 1;
        fenclient_handle_sleep_input(fen);
        EXPECT_EQ(fen->mouse_button_down, 0);
        const auto sent = words();
        if (p.asks) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], word_frame("-null-", false));
            EXPECT_STREQ(fen->sleep_message, "Please wait...");
            EXPECT_STREQ(fen->input_text_current, "");
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(fen->sleep_message, nullptr);
        }
    }
}

// The fatigue line rounds down: 749 and 745 draw the same frame (99%),
// 750 and 742 other ones.
TEST_F(sleep_screen, fatigue_749_shows_as_99_per_cent)
{
    surface* s = fen->surface;
    const size_t n = static_cast<size_t>(s->width) * static_cast<size_t>(s->height);
    auto frame = [&](int fatigue) {
        std::memset(s->pixels, 0, n * sizeof s->pixels[0]);
        fen->sleep_fatigue = fatigue;
        fen->sleep_message = "Please wait...";
        utility_srand(7);
        fenclient_draw_sleep(fen);
        return std::vector<uint32_t>(s->pixels, s->pixels + n);
    };
    const auto f749 = frame(749);
    EXPECT_EQ(f749, frame(745));
    EXPECT_NE(f749, frame(750));
    EXPECT_NE(f749, frame(742));
}
