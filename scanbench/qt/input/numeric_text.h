// The typed numbers (input/typed_numbers.h) for Qt's strings.
#pragma once

#include <QStringView>

#include "input/typed_numbers.h"

namespace scanbench {

inline int HexEditValue(QStringView text) {
    return ParseHexId(std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
}

inline int WideTextToInt(QStringView text) {
    return WideTextToInt(std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
}

}  // namespace scanbench
