// scanbench: the desktop test bench for Scanwire scanners.
#include "app/scanbench_app.h"

int main(int argc, char** argv) {
    scanbench::CScanbenchApp application;
    return application.InitInstance(argc, argv);
}
