// The payload builders (send/send_payload.h) for Qt's strings.
#pragma once

#include <QStringView>

#include "send/send_payload.h"

namespace scanbench {

inline PayloadResult BuildHexPayload(QStringView text, std::span<char, SendBufferSize> buffer, int& length) {
    return BuildHexPayload(std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())), buffer, length);
}

inline PayloadResult BuildTextPayload(QStringView text, int codePage, std::span<char, SendBufferSize> buffer,
                                      int& length) {
    return BuildTextPayload(std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())), codePage,
                            buffer, length);
}

}  // namespace scanbench
