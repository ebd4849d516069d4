// The JSON the tool writes (reports) and reads back.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/json_reader.h"
#include "engine/base/json_writer.h"

namespace vesk {
namespace {

// The raw text goes through JsonString and must give json exactly. The parser is then fed json,
// not the writer's output, and must give readBack, which differs from raw only where raw is not
// valid UTF-8.
struct StringRow {
  const char* name;
  std::string raw;
  std::string json;
  std::string readBack;  // what a reader gets
};

TEST(JsonTest, StringsAreEscapedAndReadBack) {
  // Rows holding a NUL pass an explicit length, because building a std::string from a bare literal
  // would stop at the zero byte. Each undecodable byte becomes its own replacement character: the
  // three bytes ED A0 80 give three, while the "(" after a stray C3 is kept.
  const StringRow rows[] = {
      {"plain", "gen.py", "\"gen.py\"", "gen.py"},
      {"quotes and backslashes", "a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
      {"line ends and tabs", "a\nb\r\tc", "\"a\\nb\\r\\tc\"", "a\nb\r\tc"},
      {"other control bytes", std::string("a\x01\x1f\x7f", 4), "\"a\\u0001\\u001f\\u007f\"",
       std::string("a\x01\x1f\x7f", 4)},
      {"a NUL byte", std::string("a\0b", 3), "\"a\\u0000b\"", std::string("a\0b", 3)},
      {"UTF-8 kept", "d\xc3\xa9j\xc3\xa0 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"d\xc3\xa9j\xc3\xa0 \xe2\x82\xac \xf0\x9f\x98\x80\"",
       "d\xc3\xa9j\xc3\xa0 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"bytes that are not UTF-8", "a\xff\xc3(", "\"a\\ufffd\\ufffd(\"",
       "a\xef\xbf\xbd\xef\xbf\xbd("},
      {"a surrogate written as UTF-8", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\"",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const StringRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(JsonString(row.raw), row.json);
    std::string error;
    const std::optional<JsonValue> value = ParseJson(row.json, error);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ(value->text, row.readBack);
  }
}

TEST(JsonTest, AnObjectWrittenIsReadBackMemberByMember) {
  JsonObjectWriter inner(1);
  inner.Add("runs", std::int64_t{3}).Add("mean", 2.5);
  JsonObjectWriter json;
  json.Add("version", 1)
      .Add("name", "x")
      .Add("on", true)
      .Add("seed", std::uint64_t{9223372036854775807ULL})
      .Add("none", std::optional<std::uint64_t>())
      .Add("nan", 0.0 / 0.0)
      .AddRaw("inner", inner.Text())
      .AddRaw("list", JsonStringArray({"a", "b\"c"}));
  std::string error;
  // The added line end checks that blanks after the top-level value are accepted, whereas a second
  // value there is refused.
  const std::optional<JsonValue> value = ParseJson(json.Text() + "\n", error);
  ASSERT_TRUE(value) << error << json.Text();
  EXPECT_EQ(value->Find("version")->AsInt(), 1);
  EXPECT_EQ(value->Find("name")->text, "x");
  EXPECT_TRUE(value->Find("on")->boolean);
  // 2^63 - 1 needs more digits than a double holds; a reader passing through double would give
  // 9223372036854775808.
  EXPECT_EQ(value->Find("seed")->AsUint(), 9223372036854775807ULL);
  EXPECT_EQ(value->Find("none")->kind, JsonValue::Kind::kNull);
  // JSON has no spelling for NaN, so it is written as null, just like the empty optional.
  EXPECT_EQ(value->Find("nan")->kind, JsonValue::Kind::kNull);
  EXPECT_EQ(value->Find("inner")->Find("runs")->AsInt(), 3);
  EXPECT_EQ(value->Find("inner")->Find("mean")->AsDouble(), 2.5);
  ASSERT_EQ(value->Find("list")->items.size(), 2U);
  EXPECT_EQ(value->Find("list")->items[1].text, "b\"c");
  // An absent member gives a null pointer, unlike "none", which is found and has kind kNull.
  EXPECT_EQ(value->Find("missing"), nullptr);
  EXPECT_EQ(JsonObjectWriter().Text(), "{}");
}

TEST(JsonTest, WhatIsNotStrictJsonIsRefused) {
  const char* const texts[] = {
      "",      "{",        "{\"a\": 1,}", "{\"a\" 1}", "[1 2]",   "{\"a\": 01}", "1.",
      "-",     "1e",       "tru",         "\"a",       "\"\\x\"", "\"\\ud800\"", "\"a\nb\"",
      "{} {}", "{'a': 1}", "nul",         "[1,]",
  };
  for (const char* text : texts) {
    std::string error;
    EXPECT_FALSE(ParseJson(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  // The brackets balance, so depth alone can cause the refusal: 100 levels are too many, 60 still
  // parse.
  std::string deep(100, '[');
  std::string error;
  EXPECT_FALSE(ParseJson(deep + std::string(100, ']'), error));
  EXPECT_TRUE(ParseJson(std::string(60, '[') + std::string(60, ']'), error)) << error;
}

TEST(JsonTest, NumbersAreReadAsWritten) {
  std::string error;
  const std::optional<JsonValue> value =
      ParseJson("[0, -5, 18446744073709551615, 1.5, 2e3, -0.25e-2]", error);
  ASSERT_TRUE(value) << error;
  const auto& items = value->items;
  EXPECT_EQ(items[0].AsInt(), 0);
  EXPECT_EQ(items[1].AsInt(), -5);
  // An accessor whose type cannot hold the number gives nullopt instead of wrapping or truncating:
  // -5 has no unsigned value, 2^64 - 1 exceeds int64 and 1.5 is no integer.
  EXPECT_EQ(items[1].AsUint(), std::nullopt);
  EXPECT_EQ(items[2].AsUint(), 18446744073709551615ULL);
  EXPECT_EQ(items[2].AsInt(), std::nullopt);
  EXPECT_EQ(items[3].AsInt(), std::nullopt);
  EXPECT_EQ(items[3].AsDouble(), 1.5);
  EXPECT_EQ(items[4].AsDouble(), 2000.0);
  EXPECT_EQ(items[5].AsDouble(), -0.0025);
}

}  // namespace
}  // namespace vesk
