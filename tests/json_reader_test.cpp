// The JSON reader that sway's answers go through: the shapes those answers
// have, the escapes names may hold, and text that is not JSON at all.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/base/json.h"

namespace {

using platform::json::Value;

TEST(JsonReader, ReadsAnOutputListAsSwayWritesIt) {
    Value v;
    ASSERT_TRUE(platform::json::parse(R"( [ {"name": "HEADLESS-2", "active": true, "make": "headless",
        "rect": {"x": 1920, "y": -40, "width": 1280, "height": 800}, "scale": 1.5, "modes": [], "focus": null} ] )",
                                      v));
    ASSERT_EQ(v.kind, Value::Kind::array);
    ASSERT_EQ(v.items.size(), 1u);
    const Value& o = v.items[0];
    EXPECT_EQ(o.textOf("name"), "HEADLESS-2");
    EXPECT_TRUE(o.flagOf("active"));
    EXPECT_EQ(o.numberOf("scale"), 1.5);
    ASSERT_NE(o.get("rect"), nullptr);
    EXPECT_EQ(o.get("rect")->numberOf("y"), -40);
    EXPECT_EQ(o.get("modes")->kind, Value::Kind::array);
    EXPECT_EQ(o.get("focus")->kind, Value::Kind::null);
    // A member of another kind, or none, gives the fallback.
    EXPECT_EQ(o.textOf("active", "none"), "none");
    EXPECT_EQ(o.numberOf("name", -1), -1);
    EXPECT_FALSE(o.flagOf("missing"));
    EXPECT_EQ(v.get("name"), nullptr);
}

TEST(JsonReader, EscapesBecomeUtf8) {
    struct Case {
        const char* json;
        std::string text;
    };
    const Case cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        // A lone surrogate, or one paired with no low half, is U+FFFD.
        {R"("\udc00x")", "\xEF\xBF\xBDx"},
        {R"("\ud83d\u0041")", "\xEF\xBF\xBD"},
        {R"("")", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Value v;
        ASSERT_TRUE(platform::json::parse(c.json, v));
        ASSERT_EQ(v.kind, Value::Kind::string);
        EXPECT_EQ(v.text, c.text);
    }
}

TEST(JsonReader, RefusesWhatIsNotOneValue) {
    for (const char* bad : {"", " ", "[1,]", "[1 2]", "{\"a\" 1}", "{\"a\":1,}", "{1:2}", "\"open", "\"a\\x\"",
                            "\"\\u12\"", "\"tab\there\"", "tru", "nul", "-", "1e", "[] []", "{}x", "[", "]"}) {
        SCOPED_TRACE(bad);
        Value v;
        EXPECT_FALSE(platform::json::parse(bad, v));
    }
    // Nesting stops at 64 levels, so a hostile answer cannot exhaust the
    // stack.
    Value v;
    EXPECT_TRUE(platform::json::parse(std::string(64, '[') + std::string(64, ']'), v));
    EXPECT_FALSE(platform::json::parse(std::string(66, '[') + std::string(66, ']'), v));
}

}  // namespace
