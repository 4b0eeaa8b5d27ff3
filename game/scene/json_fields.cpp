/*
 * Turns the text of a designer settings file into typed, range-checked values and reports one
 * readable error instead of throwing. The usual path is to read the file into a string, parse it
 * into a JSON tree, then ask for fields by dotted path such as "camera.offset". The field readers
 * share two pieces of state: the first error met, which later ones never replace, and the set of
 * paths asked for. The check for unknown fields compares the tree with that set, so it has to run
 * after the last field has been read.
 */
#include "game/scene/json_fields.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kestrelbay::Gameplay {

using nlohmann::json;

namespace {
// Whether a number of the file lies in [min, max] once it is the float the
// game keeps: the file's 0.1 is the float 0.1, however the two compare as
// doubles.
bool FloatInRange(double d, float min, float max) {
    // The size test comes before the cast because converting a double beyond float's range is
    // undefined behaviour. The comparison comes after it: the double 0.1 lies just below the float
    // 0.1 (about 0.1000000015), so comparing doubles would refuse 0.1 against a minimum of 0.1f.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    const float f = static_cast<float>(d);
    return f >= min && f <= max;
}
}  // namespace

// Quotes a value as JSON for an error message, kept to 40 bytes: a 41-byte dump becomes its first
// 37 bytes plus "...".
std::string Describe(const json& v) {
    std::string s = v.dump();
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

JsonFields::JsonFields(const json& root, std::string fileName) : root_(root), file_(std::move(fileName)) {}

// Keeps the first problem and drops later ones. Readers can therefore carry on with a fallback
// after a failure, and the result is to be trusted just when no error was recorded.
void JsonFields::Fail(const std::string& path, const std::string& problem) {
    if (!error_) error_ = fmt::format("{}: field '{}': {}", file_, path, problem);
}

// Walks the tree one key per dot: "a.b" looks up "a" in the root, then "b" in what it found. Gives
// null when a key is absent or a step on the way is not an object. A JSON null in the file is
// still a found value, so readers report it as a wrong type, not as missing. The pointer leads
// into root_ and owns nothing.
const json* JsonFields::Find(const std::string& path) {
    // Recorded before the search, so a path counts as known whether or not the file has it.
    asked_.insert(path);
    const json* node = &root_;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t dot = path.find('.', start);
        std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!node->is_object()) return nullptr;
        auto it = node->find(key);
        if (it == node->end()) return nullptr;
        node = &*it;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return node;
}

// Accepts whole numbers within min..max, both ends included. The library stores 5.0 as a
// floating-point number, so it is refused even though its value is whole.
int JsonFields::Int(const std::string& path, int min, int max, int fallback) {
    const json* v = Find(path);
    if (!v) {
        Fail(path, "missing");
        return fallback;
    }
    if (!v->is_number_integer()) {
        Fail(path, fmt::format("expected a whole number, got {}", Describe(*v)));
        return fallback;
    }
    // The library keeps non-negative integers as unsigned 64-bit. Converted directly,
    // 18446744073709551615 would turn into -1 and could pass a range that includes -1; capped at
    // INT64_MAX it stays large and fails the test below.
    long long n = v->is_number_unsigned() ? static_cast<long long>(std::min<std::uint64_t>(v->get<std::uint64_t>(), INT64_MAX))
                                          : v->get<long long>();
    if (n < min || n > max) {
        Fail(path, fmt::format("{} is out of range {}..{}", n, min, max));
        return fallback;
    }
    return static_cast<int>(n);
}

// Whole numbers are accepted too: 3 in the file reads as 3.0f. The range is tested on the rounded
// float, the same value that is returned.
float JsonFields::Float(const std::string& path, float min, float max, float fallback) {
    const json* v = Find(path);
    if (!v) {
        Fail(path, "missing");
        return fallback;
    }
    if (!v->is_number()) {
        Fail(path, fmt::format("expected a number, got {}", Describe(*v)));
        return fallback;
    }
    double d = v->get<double>();
    if (!FloatInRange(d, min, max)) {
        Fail(path, fmt::format("{} is out of range {}..{}", d, min, max));
        return fallback;
    }
    return static_cast<float>(d);
}

// Takes the JSON literals true and false; 0, 1 and "true" are reported as errors.
bool JsonFields::Bool(const std::string& path, bool fallback) {
    const json* v = Find(path);
    if (!v) {
        Fail(path, "missing");
        return fallback;
    }
    if (!v->is_boolean()) {
        Fail(path, fmt::format("expected true or false, got {}", Describe(*v)));
        return fallback;
    }
    return v->get<bool>();
}

// A text that is too short records an error but is still returned as read, unlike a missing or
// mistyped one, which gives an empty string. With minLength 0 an empty text is accepted.
std::string JsonFields::String(const std::string& path, std::size_t minLength) {
    const json* v = Find(path);
    if (!v) {
        Fail(path, "missing");
        return {};
    }
    if (!v->is_string()) {
        Fail(path, fmt::format("expected a text, got {}", Describe(*v)));
        return {};
    }
    std::string s = v->get<std::string>();
    if (s.size() < minLength) Fail(path, fmt::format("must have at least {} characters", minLength));
    return s;
}

// Reads either form of colour and gives nullopt for anything else, leaving the error to the
// caller, which knows the path. "#ff8000" becomes (1, 128/255, 0) with alpha 1; two more hex
// digits set the alpha.
std::optional<engine::Color> JsonFields::ParseColor(const json& v) const {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return std::nullopt;
        // Checked digit by digit because std::stoi would throw on "zz" and would accept a sign or
        // a leading space, as in "+f".
        for (std::size_t i = 1; i < s.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
        auto byte = [&](std::size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16) / 255.f; };
        return engine::Color(byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.f);
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        // Alpha starts at 1, so a list of three numbers gives an opaque colour.
        float c[4] = {0, 0, 0, 1};
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number()) return std::nullopt;
            double d = v[i].get<double>();
            // The bounds 0 and 1 are exact in both float and double, so the test needs no rounding
            // first.
            if (!std::isfinite(d) || d < 0 || d > 1) return std::nullopt;
            c[i] = static_cast<float>(d);
        }
        return engine::Color(c[0], c[1], c[2], c[3]);
    }
    return std::nullopt;
}

engine::Color JsonFields::Color(const std::string& path) {
    const json* v = Find(path);
    if (!v) {
        Fail(path, "missing");
        return {};
    }
    auto c = ParseColor(*v);
    if (!c) {
        Fail(path, fmt::format("expected a colour \"#rrggbb\" or [r, g, b(, a)] in 0..1, got {}", Describe(*v)));
        return {};
    }
    return *c;
}

namespace {
// Fills `out`, which must have room for N floats, from a list of exactly N numbers. On a bad entry
// it stops with the earlier ones already written: [1, 2, "x"] leaves 1 and 2 in place.
template <int N>
bool ReadFloats(const json& v, float min, float max, float* out) {
    if (!v.is_array() || v.size() != N) return false;
    for (int i = 0; i < N; ++i) {
        if (!v[i].is_number()) return false;
        double d = v[i].get<double>();
        if (!FloatInRange(d, min, max)) return false;
        out[i] = static_cast<float>(d);
    }
    return true;
}
}  // namespace

// Starts from zeros, so a missing field gives (0, 0). After a bad second entry the first is still
// in the result, and the recorded error is what marks it as unusable.
engine::Vec2 JsonFields::Vec2(const std::string& path, float min, float max) {
    const json* v = Find(path);
    float f[2] = {0, 0};
    if (!v)
        Fail(path, "missing");
    else if (!ReadFloats<2>(*v, min, max, f))
        Fail(path, fmt::format("expected [x, y] with each in {}..{}, got {}", min, max, Describe(*v)));
    return {f[0], f[1]};
}

engine::Vec3 JsonFields::Vec3(const std::string& path, float min, float max) {
    const json* v = Find(path);
    float f[3] = {0, 0, 0};
    if (!v)
        Fail(path, "missing");
    else if (!ReadFloats<3>(*v, min, max, f))
        Fail(path, fmt::format("expected [x, y, z] with each in {}..{}, got {}", min, max, Describe(*v)));
    return {f[0], f[1], f[2]};
}

// A missing field, a wrong type, too many entries or one bad entry gives an empty list. Too few
// entries also records an error, but returns those that were read.
std::vector<std::string> JsonFields::Strings(const std::string& path, std::size_t minCount, std::size_t maxCount) {
    const json* v = Find(path);
    std::vector<std::string> out;
    if (!v) {
        Fail(path, "missing");
        return out;
    }
    if (!v->is_array()) {
        Fail(path, fmt::format("expected a list of texts, got {}", Describe(*v)));
        return out;
    }
    // Tested before the loop, so an overlong list is refused without copying its entries.
    if (v->size() > maxCount) {
        Fail(path, fmt::format("has {} entries, at most {} are allowed", v->size(), maxCount));
        return out;
    }
    for (const json& e : *v) {
        if (!e.is_string() || e.get<std::string>().empty()) {
            Fail(path, fmt::format("expected a list of non-empty texts, found {}", Describe(e)));
            return {};
        }
        out.push_back(e.get<std::string>());
    }
    if (out.size() < minCount) Fail(path, fmt::format("needs at least {} entries, has {}", minCount, out.size()));
    return out;
}

// Follows the same rules as Strings, with both colour forms allowed side by side in one list.
std::vector<engine::Color> JsonFields::Colors(const std::string& path, std::size_t minCount, std::size_t maxCount) {
    const json* v = Find(path);
    std::vector<engine::Color> out;
    if (!v) {
        Fail(path, "missing");
        return out;
    }
    if (!v->is_array()) {
        Fail(path, fmt::format("expected a list of colours, got {}", Describe(*v)));
        return out;
    }
    if (v->size() > maxCount) {
        Fail(path, fmt::format("has {} entries, at most {} are allowed", v->size(), maxCount));
        return out;
    }
    for (const json& e : *v) {
        auto c = ParseColor(e);
        if (!c) {
            Fail(path, fmt::format("expected colours \"#rrggbb\" or [r, g, b(, a)], found {}", Describe(e)));
            return {};
        }
        out.push_back(*c);
    }
    if (out.size() < minCount) Fail(path, fmt::format("needs at least {} entries, has {}", minCount, out.size()));
    return out;
}

// Builds one bit per listed layer: [0, 3] gives 1 + 8 = 9, and repeating a layer changes nothing.
// An empty list is valid and gives 0, the same value as a failure, so the recorded error tells the
// two apart.
std::uint32_t JsonFields::LayerMask(const std::string& path) {
    const json* v = Find(path);
    if (!v) {
        Fail(path, "missing");
        return 0;
    }
    if (!v->is_array()) {
        Fail(path, fmt::format("expected a list of layers 0..31, got {}", Describe(*v)));
        return 0;
    }
    std::uint32_t mask = 0;
    for (const json& e : *v) {
        // The range is tested before the shift below, since shifting a 32-bit value by 32 or more
        // is undefined.
        if (!e.is_number_integer() || e.get<long long>() < 0 || e.get<long long>() > 31) {
            Fail(path, fmt::format("expected layers 0..31, found {}", Describe(e)));
            return 0;
        }
        mask |= 1u << e.get<int>();
    }
    return mask;
}

// Lists the dotted paths at which the tree ends for the unknown-field check. Lists count as
// leaves, so objects inside them are not opened. An object that was itself asked for is a leaf as
// well, since its path is already known.
void JsonFields::CollectLeaves(const json& node, const std::string& prefix, std::vector<std::string>& out) const {
    for (auto it = node.begin(); it != node.end(); ++it) {
        std::string path = prefix.empty() ? it.key() : prefix + "." + it.key();
        if (it->is_object() && !asked_.count(path))
            CollectLeaves(*it, path, out);
        else
            out.push_back(path);
    }
}

// With "camera.pitch" asked for and a file holding camera.pitch and camera.tilt, this reports
// camera.tilt. An error recorded earlier by a reader stays in place.
void JsonFields::CheckUnknown() {
    if (!root_.is_object()) {
        // Set directly instead of through Fail, as there is no field path to name.
        if (!error_) error_ = fmt::format("{}: expected a JSON object at the top", file_);
        return;
    }
    std::vector<std::string> leaves;
    CollectLeaves(root_, "", leaves);
    for (const std::string& p : leaves)
        if (!asked_.count(p)) {
            Fail(p, "unknown field");
            return;
        }
}

}  // namespace Kestrelbay::Gameplay

namespace Kestrelbay::Gameplay {

namespace {
// The deepest nesting of brackets outside strings, stopping once past `limit`.
int Depth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size() && deepest <= limit; ++i) {
        const char c = text[i];
        if (inString) {
            // Steps over the escaped character, so \" does not end the string and brackets after
            // it stay uncounted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

// Reads `text` for syntax only (no document is built) and says where the
// first fault is: "file:line:column: not valid JSON (what)". Lines and
// columns count from 1, columns in characters.
std::string SyntaxError(std::string_view text, const std::string& fileName) {
    // Each accepting callback returns true to let the parser go on; parse_error keeps the details
    // and returns false to stop it.
    struct SyntaxOnly : json::json_sax_t {
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t position, const std::string&, const json::exception& e) override {
            found = true;
            byte = position;
            what = e.what();
            return false;
        }
        bool found = false;
        std::size_t byte = 0;  // 1-based index of the last character read
        std::string what;
    } sax;
    json::sax_parse(text.begin(), text.end(), &sax);
    if (!sax.found) return fmt::format("{}: not valid JSON", fileName);
    // The library's own text reads "[json.exception.parse_error.101] parse
    // error at line 1, column 2: syntax error ...": keep what follows.
    std::string detail = sax.what;
    if (auto at = detail.find(": "); at != std::string::npos) detail.erase(0, at + 2);
    const std::size_t end = std::min(sax.byte > 0 ? sax.byte - 1 : 0, text.size());
    int line = 1, column = 1;
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {  // not a UTF-8 continuation byte
            ++column;
        }
    }
    return fmt::format("{}:{}:{}: not valid JSON ({})", fileName, line, column, detail);
}
}  // namespace

// Returns the document, or a message ready to show. The size and depth limits come before parsing;
// the depth limit also bounds CollectLeaves and the library's dump, which recurse once per level.
std::variant<json, std::string> ParseDesignerJson(std::string_view text, const std::string& fileName) {
    if (text.size() > kMaxDesignerFileBytes)
        return fmt::format("{}: {} bytes, more than a designer file can be ({})", fileName, text.size(),
                           kMaxDesignerFileBytes);
    if (Depth(text, kMaxDesignerFileDepth) > kMaxDesignerFileDepth)
        return fmt::format("{}: nested more than {} deep", fileName, kMaxDesignerFileDepth);

    // Keys seen so far in each open object, and the key each one is under.
    std::vector<std::set<std::string>> keys;
    std::vector<std::string> names;
    std::optional<std::string> twice;
    // The library would silently keep one value of a repeated key, so the keys are watched during
    // the parse. Both stacks grow and shrink with the open objects; returning true keeps the
    // parsed element.
    auto watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                keys.emplace_back();
                names.emplace_back();
                break;
            case json::parse_event_t::object_end:
                if (!keys.empty()) {
                    keys.pop_back();
                    names.pop_back();
                }
                break;
            case json::parse_event_t::key:
                if (!keys.empty()) {
                    const std::string& key = parsed.get_ref<const std::string&>();
                    if (!keys.back().insert(key).second && !twice) {
                        std::string path;
                        // The last name belongs to the current object's previous key, so it is
                        // left out. In {"a":{"b":1,"b":2}} the names are "a" and "b", which gives
                        // "a." + "b". Lists add nothing to the path.
                        for (std::size_t i = 0; i + 1 < names.size(); ++i) path += names[i] + ".";
                        twice = path + key;
                    }
                    names.back() = key;
                }
                break;
            default:
                break;
        }
        return true;
    };
    json root = json::parse(text, watch, /*allow_exceptions=*/false);
    // Without exceptions, a syntax fault shows up as a discarded value. The text is then read a
    // second time to find the place, a cost paid on failure alone.
    if (root.is_discarded()) return SyntaxError(text, fileName);
    if (twice) return fmt::format("{}: field '{}': given twice", fileName, *twice);
    return root;
}

// Returns true with the whole file in `text`, or false with the reason in `error`. A failure
// before reading starts leaves `text` as it was; a later one can leave part of the file in it.
bool ReadDesignerFile(const std::string& path, std::string& text, std::string& error) {
    // Non-blocking, so that opening a pipe with nobody on the other end
    // returns at once; the check below then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = fmt::format("{}: cannot be read ({})", path, std::strerror(errno));
        return false;
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = fmt::format("{}: not a regular file", path);
        return false;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxDesignerFileBytes) {
        ::close(fd);
        error = fmt::format("{}: {} bytes, more than a designer file can be ({})", path,
                            static_cast<std::uintmax_t>(st.st_size), kMaxDesignerFileBytes);
        return false;
    }
    text.clear();
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the call before any data arrived; the read is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            error = fmt::format("{}: cannot be read ({})", path, std::strerror(errno));
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Tested after each chunk, so `text` never goes more than one buffer (16384 bytes) past
        // the limit.
        if (text.size() > kMaxDesignerFileBytes) {  // grew while being read
            ::close(fd);
            error = fmt::format("{}: more than a designer file can be ({} bytes)", path, kMaxDesignerFileBytes);
            return false;
        }
    }
    ::close(fd);
    return true;
}

}  // namespace Kestrelbay::Gameplay
