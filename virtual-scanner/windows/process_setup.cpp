#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "process_setup.h"

namespace scanwire::sim {

void PrepareStandardStreams() {
    // Binary: the C runtime would end each line in "\r\n".
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

void CleanUpAtExit(const std::string&, PresentedThrough) {
    // Nothing to do: the marker is deleted when its handle closes, however
    // the process ends, and the pipes go with the process.
}

}  // namespace scanwire::sim
