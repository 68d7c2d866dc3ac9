// SPDX-License-Identifier: MIT
// The layers as the sources have them: only platform/ includes the
// operating system's headers, platform/ includes nothing above it, its
// rooms depend on each other only as kRooms says, and no two directories
// include each other's headers, however indirectly.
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

// platform/ is rooms, each one concern, each with the rooms it may use.
// Nothing of the layer lies loose in platform/ itself.
struct Room {
  const char* dir;
  std::set<std::string> uses;
};
const Room kRooms[] = {
    {"platform/dos", {}},
    {"platform/terminal", {"platform/dos"}},
    {"platform/bulk_read", {"platform/dos"}},
    {"platform/program_file", {"platform/dos"}},
    {"platform/process", {"platform/dos", "platform/terminal"}},
};

const char* const kLayers[] = {"platform/dos",
                               "platform/terminal",
                               "platform/bulk_read",
                               "platform/program_file",
                               "platform/process",
                               "config",
                               "log",
                               "shell",
                               "indexer",
                               "getmail",
                               "tools",
                               "watch",
                               "programs"};

bool IsPlatform(const std::string& dir) { return dir.rfind("platform/", 0) == 0; }

// The directory an include names: its first component, or for platform/
// its room.
std::string DirOf(const std::string& path) {
  const size_t slash = path.find('/');
  if (slash == std::string::npos) return path;
  if (path.substr(0, slash) != "platform") return path.substr(0, slash);
  const size_t room = path.find('/', slash + 1);
  return room == std::string::npos ? path.substr(0, slash) : path.substr(0, room);
}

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
    if (IsPlatform(layer)) continue;
    for (const Include& i : IncludesOf(layer)) {
      if (i.system) {
        EXPECT_FALSE(IsOperatingSystemHeader(i.path)) << i.file << " includes <" << i.path << ">";
      }
    }
  }
}

TEST(Layering, PlatformRoomsUseOnlyTheRoomsBelowThem) {
  for (const Room& room : kRooms) {
    for (const Include& i : IncludesOf(room.dir)) {
      if (i.system) continue;
      const std::string to = DirOf(i.path);
      EXPECT_TRUE(to == room.dir || room.uses.count(to) == 1)
          << i.file << " includes \"" << i.path << "\"";
    }
  }
}

TEST(Layering, PlatformHoldsOnlyItsRooms) {
  std::set<std::string> rooms;
  for (const Room& room : kRooms) rooms.insert(room.dir);
  for (const auto& e : fs::directory_iterator(std::string(VL3_SOURCE_DIR) + "/platform")) {
    const std::string name = e.path().filename().string();
    if (e.is_directory()) {
      EXPECT_EQ(rooms.count("platform/" + name), 1u) << "platform/" << name << " is no room";
    } else {
      EXPECT_EQ(name, "CMakeLists.txt") << "platform/" << name << " lies outside the rooms";
    }
  }
}

// The watcher runs getvl3 as a program; it takes the display files' names
// from the settings' layer, never the report's code.
TEST(Layering, TheWatcherLinksNothingOfTheReport) {
  for (const Include& i : IncludesOf("watch"))
    EXPECT_NE(DirOf(i.path), "getmail") << i.file << " includes \"" << i.path << "\"";
}

TEST(Layering, NoDirectoryDependsOnItselfThroughOthers) {
  std::map<std::string, std::set<std::string>> uses;
  for (const char* layer : kLayers)
    for (const Include& i : IncludesOf(layer)) {
      const std::string to = DirOf(i.path);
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
