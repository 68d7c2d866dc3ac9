// DOS result codes in the words a sysop reads in the tools' messages.
#pragma once
#include <cstdint>
#include <string>

namespace tools {

std::string DosErrorText(uint16_t code);

}  // namespace tools
