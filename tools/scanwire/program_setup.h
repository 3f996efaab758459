// What the program sets up of its OS before a command runs, and puts back
// after: the command line's words as UTF-8, standard output and error as
// bytes, and text that a console shows as UTF-8.
#pragma once

#include <memory>

namespace scanwire::tool {

class ProgramSetup {
public:
    ProgramSetup(int argc, char** argv);
    ~ProgramSetup();
    ProgramSetup(const ProgramSetup&) = delete;
    ProgramSetup& operator=(const ProgramSetup&) = delete;

    int argc() const;
    char** argv() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace scanwire::tool
