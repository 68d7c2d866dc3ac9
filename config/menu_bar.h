// SPDX-License-Identifier: MIT
// The lit bar the editor's menus move with the arrow keys.  All three
// menus step it the same way: one step past either end is seen by the
// menu for a moment (the main menu's information box shows it empty) and
// wraps round when the bar is shown again.
#pragma once
#include <cstddef>
#include <string>

#include "config/config_editor.h"

namespace config {

struct BarLook {
  int count;  // entries; entry n is on window row first_row + n - 1
  int first_row;
  int plain_fg, plain_bg;  // an entry the bar has left
  int lit_fg, lit_bg;      // the selected entry
  // A label shorter than fill_width is lit with blanks after it, at most
  // fill_max of them, that cover the longer label lit before it.  0: no
  // blanks.
  size_t fill_width = 0, fill_max = 0;
};

class MenuBar {
 public:
  MenuBar(const BarLook& look, const MenuLabels& labels) : look_(look), labels_(labels) {}

  // 1 to count, or one past either end between Step and Show.
  int selected() const { return selected_; }

  // Down and Up move the selection; any other key keeps it.
  void Step(int key);
  // Wraps the selection round, covers the entry left in the plain colours
  // and lights the selected one.
  void Show();

 private:
  const BarLook look_;
  const MenuLabels& labels_;
  int selected_ = 1, previous_ = 1;
  std::string fill_;
};

}  // namespace config
