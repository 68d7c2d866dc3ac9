// SPDX-License-Identifier: MIT
// The licence as the tree states it: every source file names it in its
// first lines, and the LICENSE text is the one debian/copyright gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path, size_t max = std::string::npos) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str().substr(0, max);
}

bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  const std::string name = p.filename().string();
  return ext == ".cpp" || ext == ".h" || ext == ".c" || ext == ".sh" || ext == ".py" ||
         ext == ".asm" || ext == ".inc" || ext == ".cmake" || ext == ".1" ||
         name == "CMakeLists.txt" || name == "Makefile";
}

TEST(Licence, EverySourceFileNamesItInItsFirstLines) {
  const fs::path root(VL3_SOURCE_DIR);
  int seen = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    // Build trees, the repository's own files and the fuzzers' seeds.
    if (it->is_directory() && (name.starts_with("build") || name.starts_with(".") ||
                               name == "corpus" || name == "debian")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || !IsSource(it->path())) continue;
    ++seen;
    EXPECT_NE(Read(it->path(), 200).find("SPDX-License-Identifier: MIT"), std::string::npos)
        << it->path();
  }
  EXPECT_GT(seen, 200);
}

TEST(Licence, TheLicenceFileIsTheMitTextOfDebianCopyright) {
  const std::string licence = Read(fs::path(VL3_SOURCE_DIR) / "LICENSE");
  const std::string copyright = Read(fs::path(VL3_SOURCE_DIR) / "debian" / "copyright");
  EXPECT_EQ(licence.rfind("MIT License", 0), 0u);
  EXPECT_NE(copyright.find("License: Expat"), std::string::npos);
  // The permission text word for word, however the lines are folded (DEP-5
  // indents them and marks paragraphs with " .").
  auto words = [](const std::string& text) {
    std::istringstream in(text.substr(text.find("Permission")));
    std::string out, w;
    while (in >> w)
      if (w != ".") out += w + " ";
    return out;
  };
  const std::string want = words(licence);
  EXPECT_GT(want.size(), 900u);
  EXPECT_EQ(words(copyright).substr(0, want.size()), want);
}

}  // namespace
