// The two code pages of the Alt + keypad convention, and UTF-8: what a
// number typed with Alt held stands for, as the bytes a host receives.
#pragma once

#include <cstdint>
#include <string>

namespace scanwire::keyboard {

// The character Alt + 0NNN types (a leading 0): Windows-1252. Its five
// unassigned bytes stand for the C1 controls of the same number.
char32_t FromWindows1252(std::uint8_t byte);
// The character Alt + NNN types (no leading 0): code page 437. Below 0x20
// and at 0x7F a scanner means the control byte itself (Alt+29 is GS), not
// the glyph a DOS screen drew for it, so those stay what they are.
char32_t FromCodePage437(std::uint8_t byte);

// Appends `character` as UTF-8.
void AppendUtf8(char32_t character, std::string& out);

}  // namespace scanwire::keyboard
