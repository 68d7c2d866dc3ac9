#include "tools/dos_error_text.h"

#include "platform/dos_error.h"

namespace tools {

std::string DosErrorText(uint16_t code) {
  switch (code) {
    case dos::kFileNotFound: return "file not found";
    case dos::kPathNotFound: return "path not found";
    case dos::kAccessDenied: return "access denied";
    case dos::kBadDrive: return "no such drive (set VL3_DRIVE_x)";
    case dos::kReadPastEnd: return "read past the end";
    case dos::kShortWrite: return "disk full";
    default: return "DOS error " + std::to_string(code);
  }
}

}  // namespace tools
