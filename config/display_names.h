// SPDX-License-Identifier: MIT
// The names of a line's two display files, made from the OutputPath
// setting and the task's suffix: the report writes them, the watcher
// empties them when it stops serving a line, and neither needs the other's
// code for it.
#pragma once
#include <string>

namespace config {

// OutputPath\vlist<suffix>.bbs and OutputPath\msgbase<suffix>.bbs.
std::string MailListPath(const std::string& output_path, const std::string& task_suffix);
std::string MessageTextPath(const std::string& output_path, const std::string& task_suffix);

}  // namespace config
