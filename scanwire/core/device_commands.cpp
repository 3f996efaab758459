// Output reports and the serial-number exchange are not built yet: each
// call fails cleanly, as it does on a closed device.
#include "scanwire/scanwire.h"

extern "C" bool WriteUsb(const void*, unsigned long) { return false; }

extern "C" bool GetDeviceSn(char*, int* snLen) {
    if (snLen) *snLen = 0;
    return false;
}

extern "C" bool ConnectStaus(void) { return false; }
