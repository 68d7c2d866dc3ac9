// SPDX-License-Identifier: MIT
#include "config/menu_bar.h"

#include <algorithm>
#include <string_view>

#include "platform/terminal/console.h"

namespace config {

void MenuBar::Step(int key) {
  previous_ = selected_;
  if (key == kKeyDown)
    ++selected_;
  else if (key == kKeyUp)
    --selected_;
}

void MenuBar::Show() {
  if (selected_ > look_.count) selected_ = 1;
  if (selected_ < 1) selected_ = look_.count;
  con::SetForeground(look_.plain_fg);
  con::SetBackground(look_.plain_bg);
  WriteBar(2, look_.first_row + previous_ - 1, labels_[previous_ - 1], fill_);
  const std::string_view label = labels_[selected_ - 1];
  fill_ = label.size() < look_.fill_width
              ? std::string(std::min(look_.fill_width - label.size(), look_.fill_max), ' ')
              : std::string();
  con::SetForeground(look_.lit_fg);
  con::SetBackground(look_.lit_bg);
  WriteBar(2, look_.first_row + selected_ - 1, label, fill_);
}

}  // namespace config
