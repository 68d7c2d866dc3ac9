// SPDX-License-Identifier: MIT
#include "tools/system_reason.h"

#include "platform/dos/dos_error.h"
#include "platform/dos/failure_note.h"

namespace tools {

std::string SystemReason(uint16_t code) { return dos::NotedReason(code); }

std::string ProgramFileReason(uint16_t code) {
  return code == dos::kReadPastEnd ? "not a vl3 or getvl3 program file" : SystemReason(code);
}

}  // namespace tools
