// Runs a program as a child process for the tests: no shell, arguments passed
// as they are, stdout and stderr captured separately, optional time limit.
#pragma once

#include <string>
#include <vector>

struct process_result {
    std::string out;        // everything the child wrote to stdout
    std::string err;        // everything the child wrote to stderr
    int status = -1;        // exit status, or -1 when killed by a signal or not started
    int signal = 0;         // signal that ended the child, 0 if it exited
    bool timed_out = false; // the child was killed because the time limit ran out
    bool started = false;   // fork and exec succeeded
};

struct process_options {
    std::string cwd;              // working directory of the child; empty: ours
    int timeout_ms = 0;           // kill the child (SIGKILL) after this long; 0: no limit
    std::string input;            // written to the child's stdin, which is then closed
    std::vector<std::string> env; // extra "NAME=value" entries added to our environment
};

// Runs `program` (a path, or a name looked up in PATH) with `args` (without
// argv[0]) and waits for it to end. Output is read from both pipes as it
// arrives so a chatty child never blocks on a full pipe.
process_result process_run(const std::string &program, const std::vector<std::string> &args,
                           const process_options &opts = {});
