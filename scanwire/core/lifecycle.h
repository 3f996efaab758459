// The life cycle of an open device and the two settings a host makes.
#pragma once

#include "core/library_state.h"
#include "platform/platform.h"

namespace scanwire {

// Opens the scanner with these IDs among `interfaces`, closing any open
// device first, and starts delivery. Forgets the registered callback. An
// open or close under way on another thread is waited for.
bool OpenScanner(LibraryState& lib, const platform::InterfaceList& interfaces, int vid, int pid);

// Stops delivery and drops the open device's session, in any state. Calls
// waiting in the session are woken and fail; it returns once none uses it.
void CloseScanner(LibraryState& lib);

void SetMessageCallback(LibraryState& lib, ReceiveCallback callback);

// False, and no change, outside MinReceiveTimeOutMs..MaxReceiveTimeOutMs.
bool SetMessageTimeOut(LibraryState& lib, int ms);

}  // namespace scanwire
