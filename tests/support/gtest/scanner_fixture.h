// What the library's end-to-end tests share: a test scanner that fails the
// test on a refused command, the message collector and an open by its IDs.
#pragma once

#include "message_collector.h"
#include "test_scanner.h"
