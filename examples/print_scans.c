/*
 * A minimal host: opens the scanner, prints its serial number and every
 * message with its status, sends each line typed on standard input to the
 * scanner as a command, and closes the scanner when its input ends.
 *
 *   print_scans [VID PID]      (hexadecimal; the virtual scanner's by default)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <scanwire/scanwire.h>

static int PrintMessage(const char* data, int length, unsigned char status) {
    /* The bytes are valid only during the call: print them now. */
    printf("%s %d bytes: ", status == SCANWIRE_MESSAGE_COMPLETE ? "complete" : "incomplete",
           length);
    for (int i = 0; i < length; ++i) {
        const unsigned char byte = (unsigned char)data[i];
        putchar(byte >= 0x20 && byte != 0x7F ? byte : '.'); /* UTF-8 passes through */
    }
    putchar('\n');
    fflush(stdout);
    return 0;
}

int main(int argc, char** argv) {
    const int vid = argc > 2 ? (int)strtol(argv[1], NULL, 16) : 0xF5CA;
    const int pid = argc > 2 ? (int)strtol(argv[2], NULL, 16) : 0x5C01;

    if (!OpenDevice(vid, pid)) {
        fprintf(stderr, "no scanner %04X:%04X found\n", vid, pid);
        return 1;
    }
    /* Register after each successful open: the open forgets the callback. */
    SetCallback(PrintMessage);
    printf("scanner %04X:%04X open; type a line to send it, end input (Ctrl-D) to close\n", vid, pid);

    char serial[16];
    int serialLength = 0;
    if (GetDeviceSn(serial, &serialLength)) {
        printf("serial ");
        for (int i = 0; i < serialLength; ++i) printf("%02X", (unsigned char)serial[i]);
        printf("\n");
    } else {
        printf("the scanner did not tell its serial number\n");
    }
    fflush(stdout);

    char line[4096];
    while (fgets(line, sizeof line, stdin) != NULL) {
        const size_t length = strcspn(line, "\n");
        if (WriteUsb(line, length)) {
            printf("sent %zu bytes\n", length);
        } else {
            printf("sending failed\n");
        }
        fflush(stdout);
    }
    CloseDevice();
    return 0;
}
