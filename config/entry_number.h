// SPDX-License-Identifier: MIT
// Numbers typed into the editor's colour and area entries.
#pragma once
#include <string_view>

namespace config {

// Leading blanks, then an optional sign and decimal digits, or $ and
// hexadecimal digits, making up the whole rest of the entry.  False for
// an empty or malformed entry; *value is then left alone.
bool ConvertEntryNumber(std::string_view entry, long* value);

}  // namespace config
