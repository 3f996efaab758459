/*
 * A minimal host: opens the scanner, prints its serial number and every
 * message with its status, sends each line typed on standard input to the
 * scanner as a command, and closes the scanner when its input ends.
 *
 *   print_scans [VID PID]      (hexadecimal; the virtual scanner's by default)
 */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <scanwire/scanwire.h>

/* What ends standard input at a console. */
#if defined(_WIN32)
static const char EndOfInputKeys[] = "Ctrl-Z, Enter";
#else
static const char EndOfInputKeys[] = "Ctrl-D";
#endif

/* Declared with the library's type, so the convention is the library's
 * whatever the compiler's default (a 32-bit /Gz build's is stdcall). */
static ReceiveCallbackFunction PrintMessage;

static int SCANWIRE_CALL PrintMessage(const char* data, int length, unsigned char status) {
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

static void PrintUsage(FILE* to, const char* program) {
    const char* slash = strrchr(program, '/');
    fprintf(to, "usage: %s [VID PID]   (IDs in hex, 1 to 4 digits; F5CA 5C01 by default)\n",
            slash ? slash + 1 : program);
}

/* A vendor or product ID: 1 to 4 hex digits, with or without 0x. */
static int ParseId(const char* text, int* id) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    const size_t digits = strlen(text);
    if (digits == 0 || digits > 4) return 0;
    for (size_t i = 0; i < digits; ++i) {
        if (!isxdigit((unsigned char)text[i])) return 0;
    }
    *id = (int)strtol(text, NULL, 16);
    return 1;
}

int main(int argc, char** argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout, argv[0]);
        printf("Opens the scanner, prints its serial number and each message it sends,\n"
               "and sends each line typed here to it. SCANWIRE_LOG=info in the\n"
               "environment makes the library say why an open fails.\n");
        return 0;
    }
    int vid = 0xF5CA;
    int pid = 0x5C01;
    if (argc != 1 && (argc != 3 || !ParseId(argv[1], &vid) || !ParseId(argv[2], &pid))) {
        PrintUsage(stderr, argv[0]);
        return 2;
    }

    if (!OpenDevice(vid, pid)) {
        fprintf(stderr, "no scanner %04X:%04X could be opened (SCANWIRE_LOG=info tells why)\n", vid, pid);
        return 1;
    }
    /* Register after each successful open: the open forgets the callback. */
    SetCallback(PrintMessage);
    printf("scanner %04X:%04X open; type a line to send it, end input (%s) to close\n", vid, pid, EndOfInputKeys);

    char serial[SCANWIRE_SERIAL_NUMBER_LENGTH];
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
