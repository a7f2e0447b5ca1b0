/*
 * Runs a program to its end and collects its output, error output and exit status or signal. Three
 * pipes carry the standard streams and a fourth tells whether exec succeeded. The parent first
 * closes the child's pipe ends, then reads that status, writes the input, gathers both outputs
 * under the time limit and finally reaps the child.
 */
#include "process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Closes a descriptor on scope exit.
struct fd_owner {
    int fd = -1;
    ~fd_owner() { reset(); }
    // Setting fd to -1 lets an early reset and the destructor both run without closing the number
    // twice.
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

bool make_pipe(fd_owner &rd, fd_owner &wr)
{
    int fds[2];
    // O_CLOEXEC closes these descriptors on exec, while the copies dup2 makes on 0, 1 and 2 stay
    // open. Without it the program would inherit the write end of its own stdin and never see it
    // end.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    rd.fd = fds[0];
    wr.fd = fds[1];
    return true;
}

// Reports exec failure to the parent through the status pipe, then dies
// without running atexit handlers or flushing the parent's stdio copies.
[[noreturn]] void child_fail(int status_fd)
{
    // Saved first, as the write may change errno.
    int e = errno;
    ssize_t n = ::write(status_fd, &e, sizeof e);
    (void)n;
    ::_exit(127);
}

} // namespace

process_result process_run(const std::string &program, const std::vector<std::string> &args,
                           const process_options &opts)
{
    process_result res;

    // Everything the child needs is built before fork: only async-signal-safe
    // calls are allowed between fork and exec.
    std::vector<std::string> argv_store;
    argv_store.push_back(program);
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    // These pointers lead into the strings of argv_store, which must not grow or change from here
    // on. The same holds for envp and env_store.
    std::vector<char *> argv;
    for (auto &a : argv_store)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_store;
    for (char **e = environ; *e != nullptr; e++)
        env_store.emplace_back(*e);
    env_store.insert(env_store.end(), opts.env.begin(), opts.env.end());
    std::vector<char *> envp;
    for (auto &e : env_store)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    fd_owner in_rd, in_wr, out_rd, out_wr, err_rd, err_wr, st_rd, st_wr;
    if (!make_pipe(in_rd, in_wr) || !make_pipe(out_rd, out_wr) || !make_pipe(err_rd, err_wr) ||
        !make_pipe(st_rd, st_wr))
        return res;

    const char *cwd = opts.cwd.empty() ? nullptr : opts.cwd.c_str();
    pid_t pid = ::fork();
    if (pid < 0)
        return res;
    if (pid == 0) {
        if (::dup2(in_rd.fd, 0) < 0 || ::dup2(out_wr.fd, 1) < 0 || ::dup2(err_wr.fd, 2) < 0)
            child_fail(st_wr.fd);
        // The folder changes before exec, so a relative program path containing a slash is
        // resolved from cwd.
        if (cwd != nullptr && ::chdir(cwd) != 0)
            child_fail(st_wr.fd);
        ::signal(SIGPIPE, SIG_DFL);
        ::execvpe(argv[0], argv.data(), envp.data());
        // Reached only when exec failed, since a successful one does not return.
        child_fail(st_wr.fd);
    }

    // While the parent held these write ends, its reads of the status and output pipes would never
    // meet the end of the stream.
    in_rd.reset();
    out_wr.reset();
    err_wr.reset();
    st_wr.reset();

    // The status pipe closes on a successful exec (O_CLOEXEC); an errno in it
    // means the child never ran the program.
    int child_errno = 0;
    ssize_t got;
    do {
        got = ::read(st_rd.fd, &child_errno, sizeof child_errno);
    } while (got < 0 && errno == EINTR);
    // Zero bytes means the pipe closed on exec. After a failure the code still runs on to waitpid,
    // so the child is reaped and its status of 127 recorded.
    res.started = got == 0;

    // Feed stdin (ignoring a child that stops reading), then close it.
    ::signal(SIGPIPE, SIG_IGN);
    if (res.started && !opts.input.empty()) {
        size_t done = 0;
        while (done < opts.input.size()) {
            ssize_t n = ::write(in_wr.fd, opts.input.data() + done, opts.input.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            // A write may take only part of the input; the next one continues from there.
            done += static_cast<size_t>(n);
        }
    }
    // Closed even when there was no input, so a program that reads to the end of stdin can finish.
    in_wr.reset();

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(opts.timeout_ms);
    bool out_open = true, err_open = true;
    char buf[4096];
    while (out_open || err_open) {
        int wait_ms = -1;
        // With a limit of zero or less, wait_ms stays -1 and poll waits without end.
        if (opts.timeout_ms > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            // Milliseconds are cut down, so 0.4 ms left counts as 0 and ends the run. Output
            // gathered so far is kept.
            if (left.count() <= 0) {
                ::kill(pid, SIGKILL);
                res.timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(left.count());
        }
        pollfd fds[2];
        nfds_t n = 0;
        // A finished stream is left out, as poll would keep reporting its hang-up at once and the
        // loop would spin.
        if (out_open)
            fds[n++] = {out_rd.fd, POLLIN, 0};
        if (err_open)
            fds[n++] = {err_rd.fd, POLLIN, 0};
        int r = ::poll(fds, n, wait_ms);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            ::kill(pid, SIGKILL);
            break;
        }
        for (nfds_t i = 0; i < n; i++) {
            if (fds[i].revents == 0)
                continue;
            // Told apart by descriptor, not position: once stdout has ended, stderr sits in
            // fds[0].
            bool is_out = fds[i].fd == out_rd.fd;
            ssize_t k = ::read(fds[i].fd, buf, sizeof buf);
            if (k < 0 && errno == EINTR)
                continue;
            // End of stream or a read error retires this stream only; the loop goes on for the
            // other.
            if (k <= 0) {
                (is_out ? out_open : err_open) = false;
                continue;
            }
            (is_out ? res.out : res.err).append(buf, static_cast<size_t>(k));
        }
    }

    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR)
            return res;
    }
    // A child killed at the time limit normally ends up with timed_out set and SIGKILL as its
    // signal.
    if (WIFEXITED(wstatus))
        res.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        res.signal = WTERMSIG(wstatus);
    return res;
}
