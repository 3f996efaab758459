/*
 * Scanwire's scanner API: the library's second face, for hosts written
 * anew. It reads the same scanners as the seven exports of scanwire.h (this
 * kit's own and standard HID point-of-sale scanners, usage page 0x8C), from
 * the same core, as a library of its own: libscanwire-scanners.so.0,
 * scanwire-scanners.dll. Both libraries may be loaded in one process; each
 * has its own state, and a scanner opened through one is not seen by the
 * other.
 *
 * What it adds to the seven exports: any number of scanners open at once,
 * each a handle; a list of what is attached; one event stream per scanner
 * with each code's symbology and the scanner's going and coming back; a
 * keyboard-mode scanner's own keyboard layout (sws_set_keyboard_layout);
 * and a status code, with a detailed reason, for every failure.
 *
 * Every function returns an sws_status (SWS_OK, 0, on success) except
 * those that return a text or a number; none lets an exception out, and
 * every one may be called from any thread. What a handler may not call is
 * said at sws_event_handler.
 */
#ifndef SCANWIRE_SCANWIRE_SCANNERS_H
#define SCANWIRE_SCANWIRE_SCANNERS_H

#include <stddef.h>
#include <stdint.h>

/* SWS_STATIC: the program links the code statically (no DLL import). */
#if defined(_WIN32) && defined(SWS_STATIC)
#  define SWS_API
#elif defined(_WIN32)
#  if defined(SWS_BUILDING_LIBRARY)
#    define SWS_API __declspec(dllexport)
#  else
#    define SWS_API __declspec(dllimport)
#  endif
#else
#  define SWS_API __attribute__((visibility("default")))
#endif

/* The C calling convention on Windows, written out, for the functions and
 * the handler alike (see ReceiveCallbackFunction in scanwire.h for why). */
#if defined(_WIN32)
#  define SWS_CALL __cdecl
#else
#  define SWS_CALL
#endif

/* The same numbers as scanwire.h's. */
#define SWS_MIN_RECEIVE_TIMEOUT_MS 50
#define SWS_MAX_RECEIVE_TIMEOUT_MS 5000
#define SWS_DEFAULT_RECEIVE_TIMEOUT_MS 100
#define SWS_SERIAL_NUMBER_LENGTH 16
#define SWS_MAX_MESSAGE_LENGTH 4095

#ifdef __cplusplus
extern "C" {
#endif

/* What a call came to. sws_status_text gives each a short text;
 * sws_last_failure the detailed reason of this thread's last failure. */
typedef enum sws_status {
    SWS_OK = 0,
    /* A NULL pointer, IDs outside 0..65535, a time-out outside 50..5000 ms,
     * a path that carries no IDs, a NULL handler. */
    SWS_ERROR_ARGUMENT = 1,
    /* Not the handle of an open scanner: never opened, or closed. */
    SWS_ERROR_HANDLE = 2,
    /* No attached interface carries these IDs (or this path). */
    SWS_ERROR_NOT_FOUND = 3,
    /* It is there, but this user may not open it (on Linux: a udev rule
     * grants access; the detail names the node). */
    SWS_ERROR_ACCESS = 4,
    /* It is there and was opened, but is no scanner the library reads, or
     * its report descriptor could not be read, or its reports are too long. */
    SWS_ERROR_NOT_A_SCANNER = 5,
    /* The scanner takes no commands and has no serial-number exchange: a
     * standard point-of-sale scanner. Nothing was sent. */
    SWS_ERROR_NO_COMMAND_CHANNEL = 6,
    /* The scanner has gone (unplugged); it may come back. */
    SWS_ERROR_GONE = 7,
    /* The scanner is there but did not take a report, or did not answer,
     * in time. */
    SWS_ERROR_TIMED_OUT = 8,
    /* The scanner was closed while the call waited in it. */
    SWS_ERROR_CLOSED = 9,
    /* A call a handler may not make (see sws_event_handler). */
    SWS_ERROR_IN_HANDLER = 10,
    /* The system refused memory, a thread, an event or a semaphore. */
    SWS_ERROR_RESOURCES = 11,
    /* The system could not list its interfaces. */
    SWS_ERROR_SYSTEM = 12,
    /* The scanner is not in keyboard mode: it types no keys and has no
     * keyboard layout. Nothing changed. */
    SWS_ERROR_NOT_KEYBOARD = 13,
    /* The system has no keyboard layout of that name. Nothing changed. */
    SWS_ERROR_UNKNOWN_LAYOUT = 14
} sws_status;

/* A short English text for the code, such as "no command channel"; never
 * NULL ("unknown status" for a value not listed above). */
SWS_API const char* SWS_CALL sws_status_text(sws_status status);

/* The detailed reason for the last call on this thread that failed: the
 * path, the system's error (errno text, or the Windows error), the udev hint
 * for a node this user may not open. Empty ("") before any failure; a call
 * that succeeds leaves it. Valid until the next call on this thread. */
SWS_API const char* SWS_CALL sws_last_failure(void);

/* The clock events are stamped with, in nanoseconds: monotonic, of
 * unspecified origin (CLOCK_MONOTONIC on Linux, the performance counter on
 * Windows). */
SWS_API uint64_t SWS_CALL sws_now_ns(void);

/* ---- The list of attached scanners ---- */

typedef enum sws_protocol {
    /* A virtual scanner that did not answer in time: one serves one host
     * at a time, so one open (in this process too) is listed so. */
    SWS_PROTOCOL_UNKNOWN = 0,
    /* This kit's scanners: scan-data reports, commands, the serial number. */
    SWS_PROTOCOL_KIT = 1,
    /* A standard HID point-of-sale scanner (usage page 0x8C). */
    SWS_PROTOCOL_HID_POS = 2,
    /* A scanner in keyboard mode: a keyboard whose keys are read as codes
     * ended by Enter; no command channel. Nothing tells such a scanner from
     * a keyboard, so every keyboard the system lets this user see is listed
     * so (on Windows, read through Raw Input: see scanwire.h). */
    SWS_PROTOCOL_KEYBOARD = 3
} sws_protocol;

/* One attached interface that is a scanner of a kind the library reads.
 * Texts are UTF-8, zero-terminated, never NULL: "" where the system gives
 * none. They live as long as the list. */
typedef struct sws_device_info {
    const char* path; /* what sws_open_path takes */
    uint16_t vid;
    uint16_t pid;
    sws_protocol protocol;
    const char* manufacturer;
    const char* product;
    const char* serial; /* the USB (or HID) serial string, not the kit's serial number */
    int may_open;       /* 1 when this user may open it; 0 "no access" */
    int is_virtual;     /* 1 for a virtual scanner of this user */
} sws_device_info;

typedef struct sws_device_list sws_device_list;

/* Lists the attached scanners, real ones in the system's order, then the
 * user's virtual scanners by name. Looks at each virtual scanner (its
 * program sees a host come and go) and waits at most about 200 ms for one
 * that does not answer. *list is set to NULL on failure; free it with
 * sws_list_free. */
SWS_API sws_status SWS_CALL sws_list(sws_device_list** list);
SWS_API size_t SWS_CALL sws_list_count(const sws_device_list* list);
/* NULL past the end, or with a NULL list. */
SWS_API const sws_device_info* SWS_CALL sws_list_at(const sws_device_list* list, size_t index);
/* Accepts NULL. */
SWS_API void SWS_CALL sws_list_free(sws_device_list* list);

/* ---- Open scanners and their events ---- */

/* An open scanner. Handles are never reused within a process: a handle
 * after its close is refused with SWS_ERROR_HANDLE. 0 is never a handle. */
typedef uint32_t sws_scanner;

typedef enum sws_event_kind {
    SWS_EVENT_SCAN = 0, /* a message: data, length, complete, symbology, first_report_ns */
    SWS_EVENT_GONE = 1, /* the scanner went; calls that need it fail with SWS_ERROR_GONE */
    SWS_EVENT_BACK = 2  /* it came back and was taken up again: scans flow on */
} sws_event_kind;

typedef struct sws_event {
    sws_event_kind kind;
    sws_scanner scanner; /* whose event it is */
    /* SWS_EVENT_SCAN only (NULL, 0, 0, "" and 0 otherwise). `data` holds
     * `length` bytes (1..4095, not zero-terminated), valid until the handler
     * returns. From a point-of-sale scanner, the decoded bytes alone. */
    const unsigned char* data;
    int length;
    int complete;             /* 1: every fragment is in it; 0: cut (time-out, 4095-byte limit, unplug) */
    char symbology[4];        /* the AIM identifier, such as "]E0", zero-terminated; "" when none came */
    uint64_t first_report_ns; /* when its first report was read, on sws_now_ns's clock */
} sws_event;

/* The scanner's handler, called on that scanner's own dispatcher thread with
 * one event at a time, in the order the scanner's reports were read: a scan
 * cut by an unplug comes before its SWS_EVENT_GONE, and SWS_EVENT_BACK
 * before the first scan after the return. Each scanner has a dispatcher of
 * its own, so two scanners' handlers may run at once.
 *
 * A handler may call anything for another scanner but close it, and may
 * close its own (the close completes when the handler returns; no event
 * follows). It may not call sws_close for another scanner, nor
 * sws_serial_number or sws_connected for its own, whose answer comes on the
 * very thread it would block: those return SWS_ERROR_IN_HANDLER. It should
 * return promptly: while it runs, that scanner's messages wait in its ring,
 * and once the ring is full what comes next is dropped, a going or a return
 * as well as a scan (SCANWIRE_LOG=error says how many). */
typedef void SWS_CALL sws_event_handler_function(void* context, const sws_event* event);
typedef sws_event_handler_function* sws_event_handler;

/* Opens the first attached scanner with these IDs (0..65535) that opens,
 * as OpenDevice does, throws away what the system held for it, and starts
 * delivery to `handler` with `context`, from the first scan after the open.
 * Any number may be open at once; opening one leaves the others alone. A
 * scanner that goes and comes back is taken up again by its IDs. On success
 * *scanner is its handle; on failure 0. Errors: SWS_ERROR_ARGUMENT,
 * SWS_ERROR_NOT_FOUND, SWS_ERROR_ACCESS, SWS_ERROR_NOT_A_SCANNER,
 * SWS_ERROR_RESOURCES, SWS_ERROR_SYSTEM. */
SWS_API sws_status SWS_CALL sws_open_ids(int vid, int pid, sws_event_handler handler, void* context,
                                         sws_scanner* scanner);

/* As sws_open_ids, for the interface at `path` (an sws_device_info's path)
 * only. A return after an unplug is taken up by the IDs the list gives it. */
SWS_API sws_status SWS_CALL sws_open_path(const char* path, sws_event_handler handler, void* context,
                                          sws_scanner* scanner);

/* Stops delivery and releases the scanner, with CloseDevice's guarantees:
 * no event is delivered after it returns (from its own handler: after the
 * handler returns), and the calls waiting in the scanner on other threads
 * are woken at once and return SWS_ERROR_CLOSED before it returns. Any
 * thread; a second close of the handle returns SWS_ERROR_HANDLE. From
 * another scanner's handler: SWS_ERROR_IN_HANDLER, and it stays open. */
SWS_API sws_status SWS_CALL sws_close(sws_scanner scanner);

/* Sends `len` bytes as command output reports, as WriteUsb does (0 bytes:
 * SWS_OK). SWS_ERROR_NO_COMMAND_CHANNEL from a point-of-sale scanner,
 * SWS_ERROR_GONE while it is away, SWS_ERROR_TIMED_OUT when a report was
 * not taken within 100 ms, SWS_ERROR_CLOSED when closed meanwhile,
 * SWS_ERROR_ARGUMENT for NULL data with a length. */
SWS_API sws_status SWS_CALL sws_write(sws_scanner scanner, const void* data, size_t len);

/* Reads the kit scanner's 16-byte serial number into `sn` (room for 16, no
 * zero added), as GetDeviceSn does. SWS_ERROR_NO_COMMAND_CHANNEL from a
 * point-of-sale scanner, SWS_ERROR_GONE, SWS_ERROR_TIMED_OUT (no answer
 * within about 500 ms), SWS_ERROR_CLOSED. `sn` is untouched on failure. */
SWS_API sws_status SWS_CALL sws_serial_number(sws_scanner scanner, char* sn);

/* SWS_OK when the scanner answers the serial-number request within 500 ms,
 * as ConnectStaus does; a point-of-sale scanner is asked nothing and is
 * SWS_OK while its reports can be read. SWS_ERROR_GONE while it is away,
 * SWS_ERROR_TIMED_OUT when it is there but does not answer,
 * SWS_ERROR_CLOSED. */
SWS_API sws_status SWS_CALL sws_connected(sws_scanner scanner);

/* This scanner's receive time-out, 50..5000 ms (100 at the open), as
 * SetReceiveTimeOut; SWS_ERROR_ARGUMENT outside that range, with no change.
 * Never waits; applies at once. */
SWS_API sws_status SWS_CALL sws_set_receive_timeout(sws_scanner scanner, int ms);

/* The keyboard layout a keyboard-mode scanner (SWS_PROTOCOL_KEYBOARD)
 * types by: the scanner's own setting, as its manual names it, never the
 * desktop's. "us" at the open, as scanners ship and as the seven exports
 * always read. Names are xkeyboard-config's: "us", "de", "fr", "gb", "es",
 * "it", "ch", "be", "se", "no", "dk", "fi", "pt", "br", "pl", "cz", ...
 * On Linux libxkbcommon builds the layout from the system's
 * xkeyboard-config (xkb-data), which knows every layout it lists, and a
 * variant in parentheses ("de(nodeadkeys)"); on Windows the system's own
 * layout of that name (de is layout ID 00000407, fr 0000040C, gb
 * 00000809, ...) is asked, when Windows has it installed, and names no
 * variant (Wine loads none but the one in use: there only "us" is set).
 * Names are lower case. The layout is built once, here; it applies from the scanner's
 * next report (a code half typed goes on in the new layout), lasts while
 * the scanner goes and comes back, and ends with the close.
 *
 * By the layout, Shift and right Alt (AltGr, the third level, on a layout
 * that has one; elsewhere right Alt is Alt) choose each key's character,
 * which reaches the handler as UTF-8 ("ä" is 0xC3 0xA4). Caps Lock pressed
 * by the scanner turns letters' case over until it presses it again; the
 * state lasts from code to code and starts off at the open and when the
 * scanner comes back. Alt with a keypad number and Ctrl with a key type
 * their bytes on any layout (Ctrl with the key of a letter its control
 * byte: Ctrl+Z is SUB wherever the layout has its Z). A dead key types
 * nothing: a scanner set to a layout with dead keys types its accents as
 * whole characters (or set the variant without them, on Linux).
 *
 * Never waits on the scanner: a handler may call it, and it may be called
 * while the scanner is away. Errors: SWS_ERROR_HANDLE, SWS_ERROR_ARGUMENT
 * (a NULL name), SWS_ERROR_NOT_KEYBOARD (another kind of scanner),
 * SWS_ERROR_UNKNOWN_LAYOUT (the detail says which name and why);
 * SWS_ERROR_RESOURCES when the system refuses memory for it. On failure the
 * layout stays as it was. */
SWS_API sws_status SWS_CALL sws_set_keyboard_layout(sws_scanner scanner, const char* layout);

#ifdef __cplusplus
}
#endif

#endif /* SCANWIRE_SCANWIRE_SCANNERS_H */
