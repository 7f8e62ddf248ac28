#include "uJson.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct JsonCase {
  const char* text;
  bool ok;
  const char* written;  // what Write gives of the value read
};

const JsonCase kJsonCases[] = {
    {R"( {"a" : [1, -2.5, true, false, null], "b": {}} )", true, R"({"a":[1,-2.5,true,false,null],"b":{}})"},
    {R"("\u00e9\ud83d\ude00\n\"\\\/")", true, "\"\xC3\xA9\xF0\x9F\x98\x80\\n\\\"\\\\/\""},
    {R"("\ud800x")", true, "\"\xEF\xBF\xBDx\""},  // a lone surrogate is no character
    {R"(1e3)", true, "1000"},
    {R"(-0)", true, "0"},
    {R"({"a":1,})", false, ""},
    {R"([1 2])", false, ""},
    {R"("abc)", false, ""},          // cut off
    {"\"a\x01\"", false, ""},        // a control byte unescaped
    {R"(01)", false, ""},
    {R"(1.)", false, ""},
    {R"(nul)", false, ""},
    {R"({"a":1} x)", false, ""},
    {R"("\x")", false, ""},
    {R"("\u12")", false, ""},
    {"", false, ""},
};

TEST(Json, ReadsJsonAndRefusesTheRest) {
  for (const JsonCase& c : kJsonCases) {
    SCOPED_TRACE(c.text);
    TJson value;
    std::string error;
    ASSERT_EQ(c.ok, ParseJson(c.text, value, error)) << error;
    if (c.ok) {
      EXPECT_EQ(c.written, value.Write());
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(Json, NestsNoDeeperThanItsLimit) {
  TJson value;
  std::string error;
  const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(ParseJson(deepest, value, error)) << error;
  // A hostile message as deep as a megabyte ends in an error, not on the stack's end.
  const std::string hostile(1 << 20, '[');
  EXPECT_FALSE(ParseJson(hostile, value, error));
  EXPECT_FALSE(ParseJson("[" + deepest + "]", value, error));
}

TEST(Json, WritesWellFormedUtf8WhateverItHolds) {
  // A lone lead byte, an overlong form, a surrogate's bytes, a control byte.
  const TJson value(std::string("a\xE3\x81" "b\xC0\xAF" "c\xED\xA0\x80" "\x7F\x1F\t"));
  EXPECT_EQ("\"a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "\x7F\\u001f\\t\"",
            value.Write());
  EXPECT_EQ("x\xEF\xBF\xBDy\xE2\x82\xAC", ValidUtf8("x\xFFy\xE2\x82\xAC"));
}

TEST(Json, TakesWholeNumbersWithinRangeAsIntegers) {
  int64_t n = 0;
  EXPECT_TRUE(TJson(42.0).Integer(n));
  EXPECT_EQ(42, n);
  EXPECT_FALSE(TJson(1.5).Integer(n));
  EXPECT_FALSE(TJson(1e300).Integer(n));
  EXPECT_FALSE(TJson("1").Integer(n));
  TJson object;
  std::string error;
  ASSERT_TRUE(ParseJson(R"({"id":null})", object, error));
  EXPECT_TRUE(object.Has("id"));
  EXPECT_FALSE(object.Has("method"));
  EXPECT_TRUE(object["method"]["deeper"].IsNull());
}

}  // namespace
