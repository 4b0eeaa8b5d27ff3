// Every field of the shipped scene file, deleted, given the wrong type and
// pushed out of range, each in turn: the game must refuse to start with exit
// status 2 and one line naming that field. New fields are covered as they
// are added to the scene file.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json Shipped() {
    std::ifstream in(std::string(TURFSTACK_ASSET_DIR) + "/scene.json");
    return json::parse(in);
}

// Every field that holds a value rather than a group, as its dotted path.
void Leaves(const json& node, const std::string& prefix, std::vector<std::string>& out) {
    for (auto it = node.begin(); it != node.end(); ++it) {
        const std::string path = prefix.empty() ? it.key() : prefix + "." + it.key();
        if (it->is_object())
            Leaves(*it, path, out);
        else
            out.push_back(path);
    }
}

json::json_pointer Pointer(const std::string& path) {
    std::string p = "/" + path;
    for (char& c : p)
        if (c == '.') c = '/';
    return json::json_pointer(p);
}

// A value of another type than `v`.
json Mistyped(const json& v) {
    if (v.is_string()) return 5;
    if (v.is_array()) return 7;
    return "text";  // numbers and booleans
}

// `v` pushed out of any sane range, up or down; nothing for a yes/no.
std::optional<json> OutOfRange(const json& v, bool up) {
    if (v.is_number_integer()) return json(up ? 1000000000 : -1000000000);
    if (v.is_number()) return json(up ? 1e9 : -1e9);
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if (!s.empty() && s[0] == '#') return json("#zzzzzz");
        return json("");
    }
    if (v.is_array() && !v.empty()) {
        json out = v;
        auto first = OutOfRange(v[0], up);
        if (!first) return std::nullopt;
        out[0] = *first;
        return out;
    }
    return std::nullopt;
}

class SceneFileMutations : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("turfstack-mutations-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the game on the scene file `scene`; gives its exit status and
    // what it wrote to standard error.
    int Run(const json& scene, std::string& err) {
        std::ofstream(dir_ / "scene.json") << scene.dump(2);
        const std::string cmd = std::string("'") + TURFSTACK_GAME_BINARY +
                                "' --headless --seconds 1 --assets '" + dir_.string() + "' --data-dir '" +
                                (dir_ / "data").string() + "' >/dev/null 2>'" + (dir_ / "err").string() + "'";
        const int raw = std::system(cmd.c_str());
        std::ifstream in(dir_ / "err");
        std::stringstream ss;
        ss << in.rdbuf();
        err = ss.str();
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // Applies `mutate` to every field in turn (skipping the fields for which
    // it gives nothing) and expects each mutated file to be refused.
    void ExpectEachRefused(const std::function<std::optional<json>(const json&)>& mutate, bool erase) {
        const json shipped = Shipped();
        std::vector<std::string> fields;
        Leaves(shipped, "", fields);
        ASSERT_GT(fields.size(), 40u);
        int tried = 0;
        for (const std::string& field : fields) {
            SCOPED_TRACE(field);
            json scene = shipped;
            const json::json_pointer at = Pointer(field);
            if (erase) {
                scene[at.parent_pointer()].erase(at.back());
            } else {
                auto value = mutate(shipped[at]);
                if (!value) continue;
                scene[at] = *value;
            }
            ++tried;
            std::string err;
            EXPECT_EQ(Run(scene, err), 2) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find("'" + field + "'"), std::string::npos) << err;
        }
        EXPECT_GT(tried, 0);
    }

    fs::path dir_;
};

}  // namespace

TEST_F(SceneFileMutations, EveryFieldDeleted) {
    ExpectEachRefused({}, true);
}

TEST_F(SceneFileMutations, EveryFieldMistyped) {
    ExpectEachRefused([](const json& v) { return std::optional<json>(Mistyped(v)); }, false);
}

TEST_F(SceneFileMutations, EveryFieldPushedUp) {
    ExpectEachRefused([](const json& v) { return OutOfRange(v, true); }, false);
}

TEST_F(SceneFileMutations, EveryFieldPushedDown) {
    ExpectEachRefused([](const json& v) { return OutOfRange(v, false); }, false);
}
