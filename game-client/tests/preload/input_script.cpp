// A stand-in for SDL_PollEvent, preloaded into the client program by the
// hostile server test (LD_PRELOAD): on SDL's dummy video driver nobody can
// click or type, so this queues a person's login on the login screen (the
// Existing User button, the name, Return, the password, Return) and then
// hands every call to SDL's own SDL_PollEvent. The script counts the polls
// that find the queue empty, one an update step.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr const char* USERNAME = "hostile";
constexpr const char* PASSWORD = "secret";
constexpr int EXISTING_USER_X = 356;       // the welcome panel's Existing User button
constexpr int EXISTING_USER_Y = 280;

using poll_function = int (*)(SDL_Event*);

void push_mouse(Uint32 type, int x, int y)
{
    SDL_Event e = {};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

void push_text(const char* text)
{
    for (const char* c = text; *c; c++) {
        SDL_Event e = {};
        e.type = SDL_TEXTINPUT;
        e.text.text[0] = *c;
        SDL_PushEvent(&e);
    }
}

void push_return()
{
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e = {};
        e.type = type;
        e.key.keysym.scancode = SDL_SCANCODE_RETURN;
        e.key.keysym.sym = SDLK_RETURN;
        SDL_PushEvent(&e);
    }
}

// The script's step at this many empty polls.
void play(int round)
{
    switch (round) {
    case 50:
        push_mouse(SDL_MOUSEMOTION, EXISTING_USER_X, EXISTING_USER_Y);
        push_mouse(SDL_MOUSEBUTTONDOWN, EXISTING_USER_X, EXISTING_USER_Y);
        break;
    case 53:
        push_mouse(SDL_MOUSEBUTTONUP, EXISTING_USER_X, EXISTING_USER_Y);
        break;
    case 60:
        push_text(USERNAME);
        break;
    case 63:
        push_return();
        break;
    case 66:
        push_text(PASSWORD);
        break;
    case 69:
        push_return();
        std::fprintf(stderr, "input script: login typed\n");
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int SDL_PollEvent(SDL_Event* event)
{
    static poll_function real = reinterpret_cast<poll_function>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    static int empty_polls = 0;
    if (!real) {
        return 0;
    }
    const int got = real(event);
    if (got == 0 && event) {
        play(++empty_polls);
    }
    return got;
}
