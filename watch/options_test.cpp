// SPDX-License-Identifier: MIT
#include "watch/options.h"

#include <gtest/gtest.h>

namespace watch {
namespace {

TEST(Options, DefaultsAndEveryWord) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({}, &o, &error));
  EXPECT_EQ(o.lines, std::vector<char>{'R'});
  EXPECT_EQ(o.settle_ms, 2000);
  EXPECT_TRUE(o.vl3.empty());
  EXPECT_FALSE(o.verbose);
  EXPECT_EQ(o.compile_at, -1);
  EXPECT_EQ(o.report_limit_ms, 10000);
  EXPECT_EQ(o.index_limit_ms, 600000);

  ASSERT_TRUE(ParseOptions(
      {"--lines", "r,1,2,1", "--settle=0.25", "--vl3", "/x/vl3", "--getvl3=/y/g", "--verbose"}, &o,
      &error))
      << error;
  EXPECT_EQ(o.lines, (std::vector<char>{'R', '1', '2'}));
  EXPECT_EQ(o.settle_ms, 250);
  EXPECT_EQ(o.vl3, "/x/vl3");
  EXPECT_EQ(o.getvl3, "/y/g");
  EXPECT_TRUE(o.verbose);
  EXPECT_FALSE(o.status);
  ASSERT_TRUE(ParseOptions({"--status"}, &o, &error));
  EXPECT_TRUE(o.status);
}

TEST(Options, TheUsageFitsAnEightyColumnTerminal) {
  const std::string usage = kUsage;
  for (size_t at = 0, nl; (nl = usage.find('\n', at)) != std::string::npos; at = nl + 1)
    EXPECT_LE(nl - at, 80u) << usage.substr(at, nl - at);
}

TEST(Options, RefusedWordsSayWhy) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--lines"}, "--lines needs"},
      {{"--lines", "1,,2"}, "--lines takes"},
      {{"--lines", "G"}, "--lines takes"},
      {{"--lines", "12"}, "--lines takes"},
      {{"--settle", "-1"}, "--settle takes"},
      {{"--settle", "1e9"}, "--settle takes"},
      {{"--settle", "nan"}, "--settle takes"},
      {{"--settle", "90000"}, "--settle takes"},
      {{"--vl3"}, "--vl3 needs"},
      {{"--compile-at", "24:00"}, "--compile-at takes"},
      {{"--compile-at", "4:5"}, "--compile-at takes"},
      {{"--compile-at", "04:30:00"}, "--compile-at takes"},
      {{"--compile-at", "0430"}, "--compile-at takes"},
      {{"--report-limit", "0"}, "--report-limit takes"},
      {{"--index-limit"}, "--index-limit needs"},
      {{"UPDATE"}, "unknown option UPDATE"},
      {{"--line=1"}, "unknown option --line=1"},
  };
  for (const auto& [args, message] : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(args, &o, &error)) << args[0];
    EXPECT_EQ(error.rfind(message, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace watch
