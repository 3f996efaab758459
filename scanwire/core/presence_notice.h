// For programs that link the library's code (scanwire watch): a function
// told, on the reader's thread, when the open scanner goes and when it is
// taken up again. The exports have no such call; a host asks ConnectStaus.
#pragma once

namespace scanwire {

enum class Presence { Gone, Back };

// Must return promptly: the reader waits for it.
using PresenceNotice = void (*)(Presence presence);

// Null tells nobody; set before the device opens.
void SetPresenceNotice(PresenceNotice notice);

// The reader's side.
void TellPresence(Presence presence);

}  // namespace scanwire
