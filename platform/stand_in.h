// Files rewritten in full that a reader must never find half-written.
//
// The board shows a display file while the next caller's report may be
// under way; a file rewritten in place can be read half done.  The new
// contents go into a stand-in beside the file, named for this process so
// that two runs never write into one, and a rename puts the complete
// stand-in in the file's place: a reader opens either the old file or
// the new one, whole.
#pragma once
#include <cstdint>
#include <string>

namespace dos {

// The DOS path of this process's stand-in for dos_path, in the same
// directory ("C:\OPUS\vlist1.bbs" gives "C:\OPUS\vlist1.bbs.<pid>").
std::string StandInPath(const std::string& dos_path);

// Removes the stand-ins for dos_path that processes which no longer run
// left behind (killed while they wrote): a stand-in of a live process is
// that process's own.
void RemoveStaleStandIns(const std::string& dos_path);

// Renames the stand-in over dos_path.  An existing file whose name
// differs only in letter case is the one replaced, as a create would
// reuse it; its mode, and its owner where this process may give it, are
// carried over first, so a sysop's permissions on the file hold.
uint16_t PutStandInPlace(const std::string& stand_in, const std::string& dos_path);

}  // namespace dos
