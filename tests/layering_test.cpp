// SPDX-License-Identifier: MIT
// The layers as the sources have them: only platform/ includes the
// operating system's headers, platform/ includes nothing above it, and no
// two directories include each other's headers, however indirectly.
// Tests and fuzz targets, which drive the layers from outside, are left
// out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kLayers[] = {"platform", "config", "log",   "shell",   "indexer",
                               "getmail",  "tools",  "watch", "programs"};

bool IsTestOrFuzz(const std::string& name) {
  for (const char* mark : {"_test.", "_fuzz.", "_for_test.", "test_support."})
    if (name.find(mark) != std::string::npos) return true;
  return false;
}

// Every include of every source of dir: (file name, included path, <> or "").
struct Include {
  std::string file, path;
  bool system;
};
std::vector<Include> IncludesOf(const std::string& dir) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*([<"])([^>"]+)[>"])re");
  std::vector<Include> out;
  for (const auto& e : fs::directory_iterator(std::string(VL3_SOURCE_DIR) + "/" + dir)) {
    const std::string name = e.path().filename().string();
    const std::string ext = e.path().extension().string();
    if ((ext != ".cpp" && ext != ".h") || IsTestOrFuzz(name)) continue;
    std::ifstream in(e.path());
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, kInclude))
        out.push_back({dir + "/" + name, m[2], m[1] == "<"});
    }
  }
  return out;
}

// The C and C++ standard headers are names without a directory or ".h"
// (<vector>, <cstdint>); the operating system's have one (<unistd.h>,
// <sys/stat.h>, <linux/capability.h>, <liburing.h>).
bool IsOperatingSystemHeader(const std::string& path) {
  return path.find('/') != std::string::npos || (path.size() > 2 && path.ends_with(".h"));
}

TEST(Layering, OnlyPlatformIncludesTheOperatingSystem) {
  for (const char* layer : kLayers) {
    if (std::string(layer) == "platform") continue;
    for (const Include& i : IncludesOf(layer)) {
      if (i.system) {
        EXPECT_FALSE(IsOperatingSystemHeader(i.path)) << i.file << " includes <" << i.path << ">";
      }
    }
  }
}

TEST(Layering, PlatformIncludesOnlyItself) {
  for (const Include& i : IncludesOf("platform")) {
    if (!i.system) {
      EXPECT_EQ(i.path.rfind("platform/", 0), 0u) << i.file << " includes \"" << i.path << "\"";
    }
  }
}

TEST(Layering, NoDirectoryDependsOnItselfThroughOthers) {
  std::map<std::string, std::set<std::string>> uses;
  for (const char* layer : kLayers)
    for (const Include& i : IncludesOf(layer)) {
      const std::string to = i.path.substr(0, i.path.find('/'));
      if (!i.system && to != layer && i.path.find('/') != std::string::npos) uses[layer].insert(to);
    }
  // Everything a directory reaches; reaching itself is a cycle.
  for (const char* layer : kLayers) {
    std::set<std::string> reached;
    std::vector<std::string> todo(uses[layer].begin(), uses[layer].end());
    while (!todo.empty()) {
      const std::string d = todo.back();
      todo.pop_back();
      if (!reached.insert(d).second) continue;
      for (const std::string& next : uses[d]) todo.push_back(next);
    }
    EXPECT_EQ(reached.count(layer), 0u)
        << layer << " reaches itself through the directories it includes";
  }
}

}  // namespace
