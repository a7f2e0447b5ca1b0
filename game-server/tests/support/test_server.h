// The real server binary running in the background for end-to-end tests and
// benchmarks: started on a data folder and settings file of the caller's,
// its standard output and error going to files in that folder.
#pragma once

#include <string>
#include <sys/types.h>

class test_server {
  public:
    test_server() = default;
    ~test_server();
    test_server(const test_server&) = delete;
    test_server& operator=(const test_server&) = delete;

    // Starts `program -b basedir -f settings` and waits until it prints that
    // it listens ("got N sockets"). False when it ended or did not get there
    // in time; output() then says why.
    bool start(const std::string& program, const std::string& basedir, const std::string& settings,
               int timeout_ms = 30000);

    // Sends SIGTERM and waits for the exit (SIGKILL after timeout_ms).
    // Returns the exit status, or -1 when it was killed by a signal.
    int stop(int timeout_ms = 10000);

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Whether the process is still there: one that ended (a crash, an exit)
    // is reaped and counts as stopped from then on.
    bool alive();

    // Everything the server wrote so far, stdout then stderr.
    std::string output() const;
    std::string stdout_text() const;

    // Waits until the server's standard output contains the text.
    bool wait_output(const std::string& text, int timeout_ms = 10000) const;

  private:
    pid_t pid_ = -1;
    std::string out_path_;
    std::string err_path_;
};
