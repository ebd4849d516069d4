// The JSON the tool writes (reports) and reads back.
#include "engine/base/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

// raw and readBack are the same wherever raw is valid UTF-8. Elsewhere the writing loses the bad
// bytes, and the reader gets U+FFFD in their place.
struct StringRow {
  const char* name;
  std::string raw;
  std::string json;
  std::string readBack;  // what a reader gets
};

TEST(JsonTextTest, StringsAreEscapedAndReadBack) {
  // Rows holding a NUL give their length, since a plain literal would end at it. In "a\xff\xc3("
  // the byte ff is never valid and c3 lacks its second byte, so each becomes one U+FFFD while the
  // ( after them is kept.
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
      // One U+FFFD a byte, also for a sequence cut short (the library's own
      // replacing gives one for the whole of it).
      {"a sequence cut short", "\xe2\x82(\xe2\x82", "\"\\ufffd\\ufffd(\\ufffd\\ufffd\"",
       "\xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd"},
      {"an overlong form", "\xc0\xaf\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\"",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const StringRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(JsonString(row.raw), row.json);
    // A string written on its own and one written as a whole document must come out the same.
    EXPECT_EQ(JsonText(Json(row.raw)), row.json);
    std::string error;
    const std::optional<Json> value = ParseJson(row.json, error);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ(value->get<std::string>(), row.readBack);
  }
}

TEST(JsonTextTest, AnObjectWrittenIsReadBackMemberByMember) {
  Json inner;
  inner["runs"] = std::int64_t{3};
  inner["mean"] = 2.5;
  Json json;
  json["version"] = 1;
  json["name"] = "x";
  json["on"] = true;
  // This is 2^63 - 1, which a double cannot hold exactly; a detour through one would come back as
  // 9223372036854775808.
  json["seed"] = std::uint64_t{9223372036854775807ULL};
  json["none"] = nullptr;
  // Zero by zero gives NaN, which JSON cannot spell: it is written as null, so the reader finds a
  // null and no number.
  json["nan"] = 0.0 / 0.0;
  json["inner"] = inner;
  json["list"] = {"a", "b\"c"};
  const std::string text = JsonText(json);
  // Members keep the order they were set in, each on its own line and two spaces deeper a level,
  // while a list stays on one line. The text has no line end of its own, so the one added before
  // parsing shows that blanks after the document are accepted.
  EXPECT_EQ(text,
            "{\n  \"version\": 1,\n  \"name\": \"x\",\n  \"on\": true,\n"
            "  \"seed\": 9223372036854775807,\n  \"none\": null,\n  \"nan\": null,\n"
            "  \"inner\": {\n    \"runs\": 3,\n    \"mean\": 2.5\n  },\n"
            "  \"list\": [\"a\", \"b\\\"c\"]\n}");
  std::string error;
  const std::optional<Json> value = ParseJson(text + "\n", error);
  ASSERT_TRUE(value) << error << text;
  EXPECT_EQ(AsInt(value->at("version")), 1);
  EXPECT_EQ(value->at("name"), "x");
  EXPECT_EQ(value->at("on"), true);
  EXPECT_EQ(AsUint(value->at("seed")), 9223372036854775807ULL);
  EXPECT_TRUE(value->at("none").is_null());
  EXPECT_TRUE(value->at("nan").is_null());
  EXPECT_EQ(AsInt(value->at("inner").at("runs")), 3);
  EXPECT_EQ(AsDouble(value->at("inner").at("mean")), 2.5);
  ASSERT_EQ(value->at("list").size(), 2U);
  EXPECT_EQ(value->at("list")[1], "b\"c");
  EXPECT_FALSE(value->contains("missing"));
  EXPECT_EQ(JsonText(Json::object()), "{}");
  // A name given twice keeps its last value.
  EXPECT_EQ(ParseJson(R"({"a": 1, "a": 2})", error)->at("a"), 2);
}

TEST(JsonTextTest, WhatIsNotStrictJsonIsRefused) {
  // Among these are a lone surrogate escape, a raw line end inside a string, two documents in one
  // text and a byte order mark before a valid object.
  const char* const texts[] = {
      "",      "{",        "{\"a\": 1,}", "{\"a\" 1}", "[1 2]",          "{\"a\": 01}", "1.",
      "-",     "1e",       "tru",         "\"a",       "\"\\x\"",        "\"\\ud800\"", "\"a\nb\"",
      "{} {}", "{'a': 1}", "nul",         "[1,]",      "\xEF\xBB\xBF{}",
  };
  for (const char* text : texts) {
    std::string error;
    EXPECT_FALSE(ParseJson(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  // Nesting: the document is at depth 0, and nothing deeper than 64 is read.
  std::string error;
  // Brackets around a value: nested(2, "1") is [[1]].
  const auto nested = [](int depth, const std::string& inside) {
    return std::string(depth, '[') + inside + std::string(depth, ']');
  };
  EXPECT_FALSE(ParseJson(nested(100, ""), error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(ParseJson(nested(60, ""), error)) << error;
  // The outermost bracket is depth 0, so the innermost of 65 is at depth 64 and the innermost of
  // 66 is one too deep. A value counts as a level too: inside 64 brackets the 1 is at depth 64.
  EXPECT_TRUE(ParseJson(nested(65, ""), error)) << error;
  EXPECT_FALSE(ParseJson(nested(66, ""), error));
  EXPECT_TRUE(ParseJson(nested(64, "1"), error)) << error;
  EXPECT_FALSE(ParseJson(nested(65, "1"), error));
  // The object takes depth 0 and its first bracket depth 1, so 64 brackets reach depth 64.
  EXPECT_TRUE(ParseJson("{\"a\": " + nested(64, "") + "}", error)) << error;
  EXPECT_FALSE(ParseJson("{\"a\": " + nested(65, "") + "}", error));
}

TEST(JsonTextTest, NumbersAreReadAsWritten) {
  std::string error;
  const std::optional<Json> value =
      ParseJson("[0, -5, 18446744073709551615, 1.5, 2e3, -0.25e-2, -0]", error);
  ASSERT_TRUE(value) << error;
  const Json& items = *value;
  EXPECT_EQ(AsInt(items[0]), 0);
  EXPECT_EQ(AsInt(items[1]), -5);
  EXPECT_EQ(AsUint(items[1]), std::nullopt);
  EXPECT_EQ(AsUint(items[2]), 18446744073709551615ULL);
  // The largest 64-bit unsigned value does not fit a signed one, and the reader gives nothing
  // rather than a wrapped -1.
  EXPECT_EQ(AsInt(items[2]), std::nullopt);
  EXPECT_EQ(AsInt(items[3]), std::nullopt);
  EXPECT_EQ(AsDouble(items[3]), 1.5);
  EXPECT_EQ(AsDouble(items[4]), 2000.0);
  // The spelling decides, not the value: 2e3 is whole, but its exponent makes it a floating
  // number.
  EXPECT_EQ(AsInt(items[4]), std::nullopt);
  EXPECT_EQ(AsDouble(items[5]), -0.0025);
  EXPECT_EQ(AsInt(items[6]), 0);
  // The minus sign alone keeps -0 from being read as unsigned, though as a signed number it is 0.
  EXPECT_EQ(AsUint(items[6]), std::nullopt);
}

}  // namespace
}  // namespace vesk
