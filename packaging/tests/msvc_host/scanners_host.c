/* A host of the scanner API linked by MSVC's rules against
 * scanwire-scanners.lib: opens the scanner given in hex, prints its serial
 * number, closes it. */
#include <stdio.h>
#include <stdlib.h>

#include <scanwire/scanwire_scanners.h>

static void SWS_CALL ignore_event(void* context, const sws_event* event) {
    (void)context;
    (void)event;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: scanners_host VID PID\n");
        return 2;
    }
    sws_scanner scanner = 0;
    sws_status status =
        sws_open_ids((int)strtol(argv[1], NULL, 16), (int)strtol(argv[2], NULL, 16), ignore_event, NULL, &scanner);
    if (status != SWS_OK) {
        fprintf(stderr, "scanners_host: %s: %s\n", sws_status_text(status), sws_last_failure());
        return 1;
    }
    char serial[SWS_SERIAL_NUMBER_LENGTH];
    status = sws_serial_number(scanner, serial);
    sws_close(scanner);
    if (status != SWS_OK) {
        fprintf(stderr, "scanners_host: %s: %s\n", sws_status_text(status), sws_last_failure());
        return 1;
    }
    printf("scanner API serial ");
    for (int i = 0; i < SWS_SERIAL_NUMBER_LENGTH; ++i) printf("%02X", (unsigned char)serial[i]);
    printf("\n");
    return 0;
}
