// SPDX-License-Identifier: MIT
#include "indexer/load_user_table.h"

#include <cstring>
#include <vector>

#include "config/config_block.h"
#include "indexer/error_sites.h"
#include "indexer/opus_files.h"
#include "indexer/tables.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/runtime.h"
#include "shell/shell.h"

namespace indexer {

void LoadUserTable() {
  dos::File file;
  if (file.OpenRead(config::Config.UserFile.Get() + ".BBS") != 0)
    shell::Abort("User-File is Missing");

  // Read in large blocks; a user is every 180 bytes, and a partial last
  // record is a user too, with the bytes it lacks taken as 0.
  constexpr size_t kPerBlock = 512;
  std::vector<uint8_t> block(kPerBlock * sizeof(OpusUserRecord));
  UserCount = 0;
  for (;;) {
    size_t got = 0;
    rt::Strict(file.Read(block.data(), block.size(), &got), sites::kUserFileRead);
    if (got == 0) break;
    std::memset(block.data() + got, 0, block.size() - got);
    size_t records = (got + sizeof(OpusUserRecord) - 1) / sizeof(OpusUserRecord);
    if (UserCount + records > static_cast<size_t>(kMaxUsers)) {
      file.Close();
      dos::NoteFileProblem("read", config::Config.UserFile.Get() + ".BBS",
                           "it holds more than 32767 users");
      shell::Abort("User-File holds more than 32767 users");
    }
    for (size_t r = 0; r < records; ++r) {
      OpusUserRecord rec;
      std::memcpy(&rec, block.data() + r * sizeof rec, sizeof rec);
      AddUser(rec);
    }
    if (got < block.size()) break;
  }
  rt::Strict(file.Close(), sites::kUserFileClose);
  IndexUserNames();
}

}  // namespace indexer
