// A Windows host of the seven exports, driven one line at a time on stdin,
// for the VM test of the Windows build: that test's cases run on the Linux
// side of the machine beside the scanners they play, and ask this program,
// under Wine, for each call. Every command gets one answer line, "= " and
// the result; every message the callback receives is a line of its own,
// "message STATUS HEX", printed as it comes.
//   open VID PID     OpenDevice, IDs in hex          = 1 or = 0
//   callback         SetCallback                     = 1
//   timeout MS       SetReceiveTimeOut               = 1 or = 0
//   write HEX        WriteUsb                        = 1 or = 0
//   sn               GetDeviceSn                     = 1 HEX or = 0
//   status           ConnectStaus                    = 1 or = 0
//   close            CloseDevice                     = 1 or = 0
// It ends at the end of its input, closing the device.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "scanwire/scanwire.h"

namespace {

std::mutex outputLock;

void PrintLine(const std::string& line) {
    const std::lock_guard lock(outputLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string Hex(const unsigned char* bytes, std::size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::vector<unsigned char> Bytes(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    }
    return bytes;
}

int OnMessage(const char* data, int length, unsigned char status) {
    PrintLine("message " + std::to_string(status) + " " +
              Hex(reinterpret_cast<const unsigned char*>(data), static_cast<std::size_t>(length)));
    return 0;
}

std::string Flag(bool value) { return value ? "1" : "0"; }

std::string Answer(const std::string& verb, const std::string& rest) {
    if (verb == "open") {
        unsigned vid = 0, pid = 0;
        if (std::sscanf(rest.c_str(), "%x %x", &vid, &pid) != 2) return "?";
        return Flag(OpenDevice(static_cast<int>(vid), static_cast<int>(pid)));
    }
    if (verb == "callback") {
        SetCallback(OnMessage);
        return "1";
    }
    if (verb == "timeout") return Flag(SetReceiveTimeOut(std::atoi(rest.c_str())));
    if (verb == "write") {
        const auto bytes = Bytes(rest);
        return Flag(WriteUsb(bytes.data(), static_cast<unsigned long>(bytes.size())));
    }
    if (verb == "sn") {
        char sn[16] = {};
        int length = 0;
        if (!GetDeviceSn(sn, &length)) return "0";
        return "1 " + Hex(reinterpret_cast<const unsigned char*>(sn), static_cast<std::size_t>(length));
    }
    if (verb == "status") return Flag(ConnectStaus());
    if (verb == "close") return Flag(CloseDevice());
    return "?";
}

}  // namespace

int main() {
    // Lines end in \n alone, as the other side reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    char line[8192];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto blank = text.find(' ');
        const std::string verb = text.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : text.substr(blank + 1);
        PrintLine("= " + Answer(verb, rest));
    }
    CloseDevice();
    return 0;
}
