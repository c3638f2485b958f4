// A small JSON reader for the answers of desktop services (sway's IPC):
// the whole text becomes a tree of values. Only what such answers hold is
// read: objects, arrays, strings (with \uXXXX escapes as UTF-8), numbers as
// doubles, true, false, null.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::json {

struct Member;

struct Value {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;  // an array's
    // An object's, in their order. A member of our own rather than a
    // std::pair, whose instantiation needs Value complete here.
    std::vector<Member> members;

    // The member `key` of an object; null for anything else.
    const Value* get(std::string_view key) const;
    // The member as a type, or `otherwise` when it is missing or of another kind.
    std::string textOf(std::string_view key, const std::string& otherwise = "") const;
    double numberOf(std::string_view key, double otherwise = 0) const;
    bool flagOf(std::string_view key, bool otherwise = false) const;
    // The member as an int within low..high (`otherwise` when it is
    // missing); false for anything else there: no number, or one outside
    // the range (1e999, 3e9), which no cast to int would survive.
    bool intOf(std::string_view key, int low, int high, int& out, int otherwise = 0) const;
};

struct Member {
    std::string name;
    Value value;
};

// False for text that is not one JSON value (with white space around it),
// or that nests deeper than 64 levels.
bool parse(std::string_view text, Value& out);

}  // namespace platform::json
