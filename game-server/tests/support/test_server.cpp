/*
 * Runs the server program as a child process and observes it from outside, through two output
 * files and waitpid. start opens the files, forks and polls the stdout file for the listening
 * line. pid_ is shared by start, stop and alive: it is positive from the fork until the child has
 * been collected, then goes back to -1, so no later call signals a number the system may have
 * handed to another process. The text readers load the files afresh at each call and therefore
 * still work after the child has ended.
 */
#include "test_server.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

test_server::~test_server()
{
    stop();
}

bool test_server::start(const std::string& program, const std::string& basedir, const std::string& settings,
                        int timeout_ms)
{
    out_path_ = basedir + "/server.out";
    err_path_ = basedir + "/server.err";
    // argv holds pointers into these strings, so args must stay unchanged until execv has run.
    std::vector<std::string> args = {program, "-b", basedir, "-f", settings};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // Truncating matters: a listening line left in the folder by an earlier run would make start
    // succeed at once. The close-on-exec flag is not copied by dup2, so the program keeps just
    // descriptors 0, 1 and 2 of these.
    int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) {
        if (out >= 0) {
            close(out);
        }
        if (err >= 0) {
            close(err);
        }
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull < 0 || dup2(devnull, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            // _exit skips the exit handlers and stdio buffers inherited from the parent. The
            // polling loop below then sees the child end, and start returns false.
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out);
    close(err);
    if (pid < 0) {
        return false;
    }
    pid_ = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        // The newline is part of the match, so a half-written line does not count yet.
        if (stdout_text().find(" sockets\n") != std::string::npos) {
            return true;
        }
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // With a time-out of 0 the child gets SIGTERM and, unless it is gone at the first check,
    // SIGKILL right after.
    stop(0);
    return false;
}

int test_server::stop(int timeout_ms)
{
    // Makes a second stop, such as the destructor's after an explicit one, return without
    // signalling.
    if (pid_ <= 0) {
        return -1;
    }
    kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || done < 0) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool test_server::alive()
{
    if (pid_ <= 0) {
        return false;
    }
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

std::string test_server::stdout_text() const
{
    return read_file(out_path_);
}

std::string test_server::output() const
{
    return read_file(out_path_) + read_file(err_path_);
}

bool test_server::wait_output(const std::string& text, int timeout_ms) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (stdout_text().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
