// Standard output and error as watch's writing thread writes them: whole
// texts, waiting as long as the reader takes.
#pragma once

#include <string>
#include <string_view>

namespace scanwire::tool {

enum class Stream { Out, Err };

// Writes all of `text` (UTF-8); false, with `why` set, when the stream
// refuses it. A console shows the text as text; anything else gets its bytes.
bool WriteAll(Stream stream, std::string_view text, std::string& why);

}  // namespace scanwire::tool
