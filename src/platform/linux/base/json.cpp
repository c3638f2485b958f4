#include "platform/linux/base/json.h"

#include <cstdlib>

#include "platform/linux/base/utf8.h"

namespace platform::json {

namespace {

constexpr int kDepthMax = 64;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool document(Value& out) {
        if (!value(out, 0)) return false;
        space();
        return at_ == text_.size();
    }

private:
    void space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool take(char c) {
        space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    bool value(Value& out, int depth) {
        if (depth > kDepthMax) return false;
        space();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.kind = Value::Kind::string;
            return string(out.text);
        }
        if (c == 't' || c == 'f') {
            out.kind = Value::Kind::boolean;
            out.boolean = c == 't';
            return word(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            out.kind = Value::Kind::null;
            return word("null");
        }
        return number(out);
    }

    bool object(Value& out, int depth) {
        out.kind = Value::Kind::object;
        ++at_;
        if (take('}')) return true;
        do {
            space();
            std::string key;
            if (at_ >= text_.size() || text_[at_] != '"' || !string(key) || !take(':')) return false;
            Value member;
            if (!value(member, depth + 1)) return false;
            out.members.push_back(Member{std::move(key), std::move(member)});
        } while (take(','));
        return take('}');
    }

    bool array(Value& out, int depth) {
        out.kind = Value::Kind::array;
        ++at_;
        if (take(']')) return true;
        do {
            Value item;
            if (!value(item, depth + 1)) return false;
            out.items.push_back(std::move(item));
        } while (take(','));
        return take(']');
    }

    bool number(Value& out) {
        const std::size_t start = at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')
                ++at_;
            else
                break;
        }
        if (at_ == start) return false;
        const std::string digits(text_.substr(start, at_ - start));
        char* end = nullptr;
        out.kind = Value::Kind::number;
        out.number = std::strtod(digits.c_str(), &end);
        return end == digits.c_str() + digits.size();
    }

    bool hex4(unsigned& out) {
        if (at_ + 4 > text_.size()) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool string(std::string& out) {
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            const char e = text_[at_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    if (!hex4(code)) return false;
                    // A pair of surrogates stands for one character beyond the
                    // first plane; a lone one becomes U+FFFD.
                    if (code >= 0xD800 && code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
                        at_ += 2;
                        unsigned low = 0;
                        if (!hex4(low)) return false;
                        code =
                            low >= 0xDC00 && low < 0xE000 ? 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
                    } else if (code >= 0xD800 && code < 0xE000) {
                        code = 0xFFFD;
                    }
                    char bytes[4];
                    out.append(bytes, static_cast<std::size_t>(platform::base::encodeUtf8(code, bytes)));
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

const Value* Value::get(std::string_view key) const {
    if (kind != Kind::object) return nullptr;
    for (const auto& [name, member] : members)
        if (name == key) return &member;
    return nullptr;
}

std::string Value::textOf(std::string_view key, const std::string& otherwise) const {
    const Value* v = get(key);
    return v != nullptr && v->kind == Kind::string ? v->text : otherwise;
}

double Value::numberOf(std::string_view key, double otherwise) const {
    const Value* v = get(key);
    return v != nullptr && v->kind == Kind::number ? v->number : otherwise;
}

bool Value::flagOf(std::string_view key, bool otherwise) const {
    const Value* v = get(key);
    return v != nullptr && v->kind == Kind::boolean ? v->boolean : otherwise;
}

bool Value::intOf(std::string_view key, int low, int high, int& out, int otherwise) const {
    const Value* v = get(key);
    if (v == nullptr) {
        out = otherwise;
        return true;
    }
    // Written so that a NaN fails too.
    if (v->kind != Kind::number || !(v->number >= low && v->number <= high)) return false;
    out = static_cast<int>(v->number);
    return true;
}

bool parse(std::string_view text, Value& out) {
    out = Value{};
    Reader reader(text);
    return reader.document(out);
}

}  // namespace platform::json
