// scanwire-sim as a child program, driven through its stdin and stdout.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace scanwire::vm {

class SimProgram {
public:
    // args[0] is the program's path. Started() tells whether it runs.
    explicit SimProgram(std::vector<std::string> args);
    ~SimProgram();  // kills it if it still runs
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    // One command line to its stdin.
    void Send(const std::string& line);
    // Its next event line, empty when none comes within `limit`.
    std::string NextLine(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Ends its stdin and returns its exit status, -1 when it did not exit normally.
    int Finish();
    // The same, killing it when it has not ended within `limit`.
    int Finish(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffered_;
};

}  // namespace scanwire::vm
