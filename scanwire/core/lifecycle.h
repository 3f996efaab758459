// What the exports do with the library state's default scanner: its life
// cycle, the two settings a host makes, commands and the serial number.
#pragma once

#include "core/library_state.h"
#include "platform/platform.h"

namespace scanwire {

// Opens the scanner with these IDs among `interfaces`, closing any open
// device first, and starts delivery. Forgets the registered callback. An
// open or close under way on another thread is waited for.
bool OpenDefaultScanner(LibraryState& lib, const platform::InterfaceList& interfaces, int vid, int pid);

// Stops delivery and drops the open scanner, in any state. Calls waiting in
// it are woken and fail; it returns once none uses it.
void CloseDefaultScanner(LibraryState& lib);

void SetMessageCallback(LibraryState& lib, ReceiveCallback callback);

// False, and no change, outside MinReceiveTimeOutMs..MaxReceiveTimeOutMs.
bool SetMessageTimeOut(LibraryState& lib, int ms);

// The host's bytes as command reports (CommandPort::Write); false with no
// device open.
bool WriteCommand(LibraryState& lib, const void* data, unsigned long len);

// The serial-number exchange (CommandPort::AskSerialNumber); false with no
// device open, and when either pointer is NULL, which are not touched.
bool ReadSerialNumber(LibraryState& lib, char* sn, int* snLen);

// True when the scanner answers the request within the answer limit; for a
// point-of-sale scanner, which has no such exchange, while its reads succeed.
bool ScannerAnswers(LibraryState& lib);

}  // namespace scanwire
