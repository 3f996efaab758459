// The application: sets up the toolkit and runs the dialog.
#pragma once

namespace scanbench {

class CScanbenchApp {
public:
    // Runs the dialog modally; the program ends when it has ended.
    // Returns the exit code.
    int InitInstance(int& argc, char** argv);
};

}  // namespace scanbench
