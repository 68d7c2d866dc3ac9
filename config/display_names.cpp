// SPDX-License-Identifier: MIT
#include "config/display_names.h"

namespace config {

std::string MailListPath(const std::string& output_path, const std::string& task_suffix) {
  return output_path + "\\vlist" + task_suffix + ".bbs";
}

std::string MessageTextPath(const std::string& output_path, const std::string& task_suffix) {
  return output_path + "\\msgbase" + task_suffix + ".bbs";
}

}  // namespace config
