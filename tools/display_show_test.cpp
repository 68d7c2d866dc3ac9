// SPDX-License-Identifier: MIT
#include "tools/display_show.h"

#include <gtest/gtest.h>

#include "tests/testlib/board.h"

namespace tools {
namespace {

TEST(DisplayShow, FollowShowsEachNamedFileOnce) {
  testboard::Board board;
  // The mail list links the message texts and the link file; the message
  // texts link the link file again, and it links back to the list.
  board.WriteFile("OPUS/VLIST.BBS",
                  "List\r\n\x0FSC:\\OPUS\\MSGBASE\r\n\x0FSc:\\opus\\misc\\sysmess\r\n");
  board.WriteFile("OPUS/MSGBASE.BBS", "Texts\x0FSnul\r\n\x0FSC:\\OPUS\\MISC\\SYSMESS\r\n");
  board.WriteFile("OPUS/MISC/Sysmess.bbs",
                  "Bye\r\n\x0FSC:\\OPUS\\VLIST\r\n\x0FSC:\\OPUS\\GONE\r\n");

  ShowOutput plain = ShowDisplayFiles("C:\\OPUS\\VLIST.BBS", false, false);
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.out, "List\n[show C:\\OPUS\\MSGBASE]\n[show c:\\opus\\misc\\sysmess]\n");

  ShowOutput all = ShowDisplayFiles("C:\\OPUS\\VLIST.BBS", true, false);
  EXPECT_EQ(all.exit_code, 0);
  EXPECT_EQ(all.err, "");
  EXPECT_EQ(all.out,
            "List\n[show C:\\OPUS\\MSGBASE]\n[show c:\\opus\\misc\\sysmess]\n"
            "==> C:\\OPUS\\MSGBASE.BBS <==\n"
            "Texts[show nul]\n[show C:\\OPUS\\MISC\\SYSMESS]\n"
            "==> c:\\opus\\misc\\sysmess.BBS <==\n"
            "Bye\n[show C:\\OPUS\\VLIST]\n[show C:\\OPUS\\GONE]\n"
            "==> C:\\OPUS\\GONE.BBS: No such file or directory <==\n");
}

TEST(DisplayShow, MissingFileIsExitCodeTwo) {
  testboard::Board board;
  ShowOutput r = ShowDisplayFiles("C:\\OPUS\\NONE.BBS", true, false);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vl3show: cannot read C:\\OPUS\\NONE.BBS: No such file or directory\n");
}

}  // namespace
}  // namespace tools
