/*
 * Scanwire: drives one USB barcode scanner that presents itself as a HID
 * device: a scanner of this kit's own, a standard HID point-of-sale
 * scanner (usage page 0x8C), or a scanner in keyboard mode (a keyboard,
 * Generic Desktop usage 6, with the IDs asked for), which the library tells
 * from its report descriptor. The whole contract of the library is this
 * header.
 *
 * A keyboard-mode scanner's keystrokes are typed out by the scanner's own
 * layout, US, whatever the desktop's: each code ends at Enter (main or
 * keypad), which is not part of the data, and one whose Enter does not come
 * within the receive time-out of its last key arrives incomplete. Control
 * characters it types as Alt + a keypad number (Alt+0029: GS; with a
 * leading 0 a Windows-1252 character, without it a code page 437 one,
 * below 32 the control byte itself) or as Ctrl + a key (Ctrl+]: GS) arrive
 * as their bytes; characters beyond ASCII arrive as UTF-8. On Linux its
 * keystrokes reach no other program while it is open. On Windows, which
 * keeps keyboards to itself, it is read through Raw Input, which gives its
 * keys whichever program has focus but cannot take them from it: they are
 * typed into the window with focus as well. While it is read, the library
 * holds the process's Raw Input registration for keyboards (Windows keeps
 * one per process): a host's own registration for them is replaced, and
 * made again at CloseDevice; one the host makes meanwhile takes the keys
 * from the library, and stays the host's after CloseDevice.
 *
 * One device per process. The exports may be called from several threads at
 * once: each says below what it does when another call is under way. No
 * scan waits for a call: the reader, the watchdog and the dispatcher take no
 * lock. The callback runs on the library's dispatcher thread and must not
 * call OpenDevice or CloseDevice: there they are refused (they return false
 * and change nothing). No export lets an exception out.
 */
#ifndef SCANWIRE_SCANWIRE_H
#define SCANWIRE_SCANWIRE_H

#include <stdbool.h>

/* The version of this header. A program built against one major version
 * runs with any library of that major version (libscanwire.so.0). */
#define SCANWIRE_VERSION_MAJOR 0
#define SCANWIRE_VERSION_MINOR 1
#define SCANWIRE_VERSION_PATCH 0
#define SCANWIRE_VERSION_STRING "0.1.0"
/* One number that compares in order:
 *   #if SCANWIRE_VERSION >= SCANWIRE_MAKE_VERSION(0, 2, 0) */
#define SCANWIRE_MAKE_VERSION(major, minor, patch) ((major) * 1000000L + (minor) * 1000L + (patch))
#define SCANWIRE_VERSION \
    SCANWIRE_MAKE_VERSION(SCANWIRE_VERSION_MAJOR, SCANWIRE_VERSION_MINOR, SCANWIRE_VERSION_PATCH)

/* SCANWIRE_STATIC: the program links the static library (on Windows, no
 * DLL import). */
#if defined(_WIN32) && defined(SCANWIRE_STATIC)
#  define SCANWIRE_API
#elif defined(_WIN32)
#  if defined(SCANWIRE_BUILDING_LIBRARY)
#    define SCANWIRE_API __declspec(dllexport)
#  else
#    define SCANWIRE_API __declspec(dllimport)
#  endif
#else
#  define SCANWIRE_API __attribute__((visibility("default")))
#endif

/* On Windows the exports and the callback use the C calling convention,
 * written out so that a host built with another default (/Gz, /Gr, /Gv)
 * still calls them right; a host's callback says it too (see
 * ReceiveCallbackFunction). The 32-bit DLL exports the plain names. */
#if defined(_WIN32)
#  define SCANWIRE_CALL __cdecl
#else
#  define SCANWIRE_CALL
#endif

/* The contract's numbers, for hosts to build on. */
/* SetReceiveTimeOut takes MIN..MAX ms; the library loads with DEFAULT. */
#define SCANWIRE_MIN_RECEIVE_TIMEOUT_MS 50
#define SCANWIRE_MAX_RECEIVE_TIMEOUT_MS 5000
#define SCANWIRE_DEFAULT_RECEIVE_TIMEOUT_MS 100
/* The bytes of the serial number GetDeviceSn reads. */
#define SCANWIRE_SERIAL_NUMBER_LENGTH 16
/* The longest message the callback is given, in bytes. */
#define SCANWIRE_MAX_MESSAGE_LENGTH 4095

#ifdef __cplusplus
extern "C" {
#endif

/* Status of a delivered message. */
typedef unsigned char MessageStatus;
enum {
    /* The message ended with its last fragment and every fragment is in it. */
    SCANWIRE_MESSAGE_COMPLETE = 0,
    /* A fragment was dropped at the 4095-byte limit, or the receive time-out
     * expired before the last fragment came. */
    SCANWIRE_MESSAGE_INCOMPLETE = 1
};

/* Called once per message on the dispatcher thread. `data` holds `length`
 * bytes (1..4095, not zero-terminated) and is valid only until the callback
 * returns: copy what you keep. The result is ignored. From a point-of-sale
 * scanner the data are the decoded bytes alone, without the symbology it
 * sends with them.
 *
 * The callback uses SCANWIRE_CALL, as the library calls it. A 32-bit Windows
 * host built with stdcall as its default (/Gz) whose callback lacks it
 * crashes on the first message, and C only warns about the pointer's type.
 * Declared first with the function type, the callback has the convention
 * whatever the default, and a definition with another is an error:
 *     static ReceiveCallbackFunction OnMessage;
 *     static int SCANWIRE_CALL OnMessage(const char* data, int length, unsigned char status) { ... } */
typedef int SCANWIRE_CALL ReceiveCallbackFunction(const char* data, int length, unsigned char status);
typedef ReceiveCallbackFunction* ReceiveCallback;

/* Finds the scanner by vendor and product ID (0..65535), opens it, discards
 * the input the system held for it before the open and starts delivery,
 * within about 100 ms of finding it however busy the scanner is meanwhile:
 * the scans it makes from then on are delivered. An interface that declares
 * no input report is passed over. Closes any open device first.
 * Forgets the registered callback: call SetCallback after it returns true.
 * An OpenDevice or CloseDevice under way on another thread is waited for:
 * each runs whole, one after the other. From the callback: false, and the
 * open device stays open. */
SCANWIRE_API bool SCANWIRE_CALL OpenDevice(int vid, int pid);

/* Stops delivery and releases the device. True in any state, except from
 * the callback, where it is refused (false; the device stays open, and a
 * later call from another thread closes it). No callback runs after it has
 * returned true. WriteUsb, GetDeviceSn and ConnectStaus calls waiting in
 * the device on other threads are woken and return false; CloseDevice
 * returns once they have. Woken means at once, not at the end of a wait's
 * limit: every wait of those calls (for an output report to be taken, on a
 * virtual scanner too; for the serial-number answer) and every wait of the
 * library's own threads (for a report, for an unplugged scanner's return,
 * for a returning one to open and answer) ends at the close. */
SCANWIRE_API bool SCANWIRE_CALL CloseDevice(void);

/* Registers the message callback; NULL turns delivery off. Messages that
 * arrive while no callback is set are lost. Never waits; from any thread,
 * the callback included, it applies from the next message. Always 0. */
SCANWIRE_API int SCANWIRE_CALL SetCallback(ReceiveCallback fn);

/* Sets how long a multi-report message may wait for its next fragment,
 * 50..5000 ms (100 at load). False, and no change, outside that range. Never
 * waits; applies at once, also to a message already waiting. A fragment the
 * scanner had already delivered when the time-out passed still joins its
 * message: a message is cut after its time-out, never before. */
SCANWIRE_API bool SCANWIRE_CALL SetReceiveTimeOut(int ms);

/* Sends `len` bytes to the scanner as command output reports, each carrying
 * up to the output report length less 4 bytes (60 for 64-byte reports).
 * True when every report was taken whole, each within 100 ms, and when len
 * is 0; false at the first that was not (those before it stay sent), when
 * no device is open, when `data` is NULL, or when the device's output
 * reports have no room for data. After a failure the last report sent says
 * that more follows, so the scanner may join the next command onto it.
 * A WriteUsb under way on another thread (or a serial-number request) goes
 * out whole first: commands never interleave. A point-of-sale scanner and
 * a keyboard-mode one take no commands: false at once, nothing sent. */
SCANWIRE_API bool SCANWIRE_CALL WriteUsb(const void* data, unsigned long len);

/* Reads the scanner's 16-byte serial number into `sn` (room for 16 bytes,
 * no terminating zero added) and sets *snLen to 16; waits at most about
 * 100 ms per request report plus 500 ms for the answer. On failure *snLen is
 * 0 and `sn` unchanged; with a NULL `sn` or `snLen` nothing is written. The
 * answer never reaches the callback; every other message does, and so does
 * an answer that comes after the call gave up. While another thread's
 * request is outstanding, it sends none of its own and shares that answer.
 * Never call it from the callback: the answer is taken on the thread that
 * runs the callback. A point-of-sale scanner and a keyboard-mode one have no
 * serial-number exchange: false at once, nothing sent. */
SCANWIRE_API bool SCANWIRE_CALL GetDeviceSn(char* sn, int* snLen);

/* True when the scanner answers the serial-number request, its own or one
 * already outstanding on another thread, within 500 ms. Never call it from
 * the callback. A point-of-sale scanner or a keyboard-mode one, having no
 * such request, is asked nothing: true while it is attached and its reports can be read, false
 * once it has gone. */
SCANWIRE_API bool SCANWIRE_CALL ConnectStaus(void);

#ifdef __cplusplus
}
#endif

#endif /* SCANWIRE_SCANWIRE_H */
