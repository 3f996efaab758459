// Linux passes the words as they were typed and writes bytes as they are:
// nothing to set up.
#include "program_setup.h"

namespace scanwire::tool {

struct ProgramSetup::State {
    int argc;
    char** argv;
};

ProgramSetup::ProgramSetup(int argc, char** argv) : state_(std::make_unique<State>(State{argc, argv})) {}
ProgramSetup::~ProgramSetup() = default;
int ProgramSetup::argc() const { return state_->argc; }
char** ProgramSetup::argv() const { return state_->argv; }

}  // namespace scanwire::tool
