/* A program outside the tree, built against an installed Scanwire: opens
 * the scanner given in hex, prints its serial number, closes it. */
#include <stdio.h>
#include <stdlib.h>

#include <scanwire/scanwire.h>

#if SCANWIRE_VERSION < SCANWIRE_MAKE_VERSION(0, 1, 0)
#error "the version macros are missing or wrong"
#endif

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: consumer VID PID\n");
        return 2;
    }
    const int vid = (int)strtol(argv[1], NULL, 16);
    const int pid = (int)strtol(argv[2], NULL, 16);
    if (!OpenDevice(vid, pid)) {
        fprintf(stderr, "consumer: no scanner %04X:%04X\n", vid, pid);
        return 1;
    }
    char serial[16];
    int length = 0;
    const bool answered = GetDeviceSn(serial, &length);
    CloseDevice();
    if (!answered) {
        fprintf(stderr, "consumer: no serial number\n");
        return 1;
    }
    printf("scanwire %s serial ", SCANWIRE_VERSION_STRING);
    for (int i = 0; i < length; ++i) printf("%02X", (unsigned char)serial[i]);
    printf("\n");
    return 0;
}
