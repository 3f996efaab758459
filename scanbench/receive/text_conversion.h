// The receive display's two conversion routines, with their return codes:
// a result of 0 or more is the number of bytes written, a negative one says
// what was wrong.
#pragma once

namespace scanbench {

// UTF-8 to UTF-16. -1 src null, -2 srcLen <= 0, -4 dst null, -5 dstSize <= 0,
// -6 the output needs more than dstSize bytes (dst untouched), -7 the two
// passes disagreed. On success the rest of dst is zeroed.
int Utf8ToUtf16(const char* src, int srcLen, void* dst, int dstSize);

// UTF-16 (the whole code units of srcBytes) to the system ANSI code page.
// -1 src null, -2 srcBytes <= 0, -3 dst null, -4 dstSize <= 0, -6 the output
// needs more than dstSize bytes (dst untouched), -7 the two passes disagreed.
int Utf16ToAnsi(const void* src, int srcBytes, char* dst, int dstSize);

}  // namespace scanbench
