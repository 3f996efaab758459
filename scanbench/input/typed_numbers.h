// Numbers typed into the bench's edits.
#pragma once

#include <string_view>

namespace scanbench {

// Hexadecimal digits to a value, -1 at any other character. Empty gives 0;
// of more than eight digits the last eight count, so "ffffffff" gives -1 too.
int ParseHexId(std::u16string_view text);

// Decimal as the C library's wide-string-to-int reads it: leading white
// space, one sign, digits up to the first other character (none gives 0),
// clamped to the int range.
int WideTextToInt(std::u16string_view text);

}  // namespace scanbench
