/*
 * Keeps settings in memory and, in the file-backed store, saves them to one text file. The
 * constructor loads the file; setters change values_ and mark it dirty_; Flush, which the
 * destructor also calls, writes only when something is dirty. A save goes to a temporary file that
 * is synced and then renamed over the real one, so a save that stops early leaves the previous
 * file in place. A damaged file is moved aside with its readable entries kept, and if the existing
 * file cannot be used or moved, readOnly_ blocks saving for the life of the store.
 */
#include "engine/platform/settings_store.h"

#include "engine/platform/log.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace engine {

namespace fs = std::filesystem;

namespace {

// Appends to the whole name instead of replacing the extension: settings.json becomes
// settings.json.tmp, in the same folder.
fs::path WithSuffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += std::string(suffix);
    return out;
}

std::int64_t SystemUnixNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The time and number in the name of a moved-aside file ("<file>.corrupt-T"
// or "<file>.corrupt-T-N"), or nothing for any other name.
std::optional<std::pair<std::int64_t, std::int64_t>> AsideOrder(std::string_view name, std::string_view prefix) {
    // The prefix includes the dash after "corrupt". For "settings.json.corrupt-1700-3" the rest is
    // "1700-3", giving (1700, 3); a plain "1700" counts as number 1, so it sorts before "1700-2".
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = name.substr(prefix.size());
    auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
        // Eighteen digits always fit in 64 signed bits, so the sum below cannot overflow.
        if (digits.empty() || digits.size() > 18) return std::nullopt;
        std::int64_t v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    const std::size_t dash = rest.find('-');
    const auto time = number(rest.substr(0, dash));
    const auto n = dash == std::string_view::npos ? std::optional<std::int64_t>(1) : number(rest.substr(dash + 1));
    if (!time || !n) return std::nullopt;
    return std::pair(*time, *n);
}

// Writes text to a new file at path, flushed and synced. Whatever had the
// name before is removed first (removing a link removes the link, not what
// it points to), and the file is then made with O_EXCL and O_NOFOLLOW, so a
// link or file slipped in meanwhile fails the write instead of being written
// through. Leaves no file behind on failure.
std::function<void(std::string_view)>& SaveStepHook() {
    // Built on first use and shared by the whole process: a hook set once sees the saves of every
    // store.
    static std::function<void(std::string_view)> hook;
    return hook;
}

// Announces how far a save has got. "written", "synced" and "renamed" are sent even when the step
// before them failed, so they mark a position, not a success.
void SaveStep(std::string_view step) {
    if (SaveStepHook()) SaveStepHook()(step);
}

bool WriteSynced(const fs::path& path, const std::string& text, std::string& error) {
    SaveStep("remove-temporary");
    // Having nothing to remove is the usual case and not an error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = fmt::format("cannot remove the old {} ({})", path.string(), std::strerror(errno));
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = fmt::format("cannot create {} ({})", path.string(), std::strerror(errno));
        return false;
    }
    SaveStep("created-temporary");
    bool ok = true;
    // In two halves, so that a save can be stopped half written.
    const std::size_t half = text.size() / 2;
    for (std::size_t done = 0; ok && done < text.size();) {
        // Each write stops at the midpoint until that is reached. For 101 bytes the first asks for
        // 50 and the rest for 51; a short write simply goes round again from done. A one-byte text
        // has a midpoint of 0, so "half-written" is not sent for it.
        const std::size_t upTo = done < half ? half : text.size();
        const ssize_t n = ::write(fd, text.data() + done, upTo - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 counts as failure, since retrying it could loop for ever.
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
        if (ok && done == half) SaveStep("half-written");
    }
    SaveStep("written");
    // The system call stands before "&& ok" so that it runs even after a failure; with the order
    // reversed, the close below would be skipped and the descriptor leaked.
    ok = ::fsync(fd) == 0 && ok;
    SaveStep("synced");
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        error = fmt::format("cannot write {}", path.string());
        std::error_code ec;
        fs::remove(path, ec);
    }
    return ok;
}

// Makes a rename inside dir durable. Some file systems cannot sync a folder;
// that is not worth failing the save for.
void SyncFolder(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// ---------------------------------------------------------------------------

std::int32_t InMemorySettingsStore::GetInt(std::string_view key) const {
    // A missing key and a value of the other type both read as 0; nothing is converted, so a
    // stored float 2.5 does not come back as 2.
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : 0;
}

void InMemorySettingsStore::SetInt(std::string_view key, std::int32_t value) { Put(std::string(key), value); }

float InMemorySettingsStore::GetFloat(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const auto* v = std::get_if<float>(&it->second);
    return v ? *v : 0.f;
}

void InMemorySettingsStore::SetFloat(std::string_view key, float value) {
    // The key keeps whatever value it had before.
    if (!std::isfinite(value)) {
        Log::Warn(fmt::format("settings: refused {} for \"{}\": not a finite number", value, key));
        return;
    }
    Put(std::string(key), value);
}

// Tells a stored 0 from a missing key, which the getters cannot; the type does not matter.
bool InMemorySettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

// ---------------------------------------------------------------------------

FileSettingsStore::FileSettingsStore(fs::path file, std::function<std::int64_t()> unixNow, SettingsRules rules)
    : file_(std::move(file)), unixNow_(unixNow ? std::move(unixNow) : SystemUnixNow), rules_(std::move(rules)) {
    // Runs once the clock and rules are in place, as Load uses both.
    try {
        Load();
    } catch (const std::exception& e) {
        // Only running out of memory gets here; carry on with what we have.
        Log::Warn(fmt::format("settings: could not load {}: {}", file_.string(), e.what()));
    }
}

// The last chance to save. The result is dropped, and Flush turns a std::exception from Write into
// a warning.
FileSettingsStore::~FileSettingsStore() { Flush(); }

bool FileSettingsStore::Allowed(std::string_view key, const SettingsValue& value) const {
    auto problem = CheckSetting(key, value, rules_);
    if (problem) Log::Warn(fmt::format("settings: refused: {}", *problem));
    return !problem;
}

void FileSettingsStore::SetInt(std::string_view key, std::int32_t value) {
    if (!Allowed(key, value)) return;
    const auto before = values_.values().find(key);
    // An unchanged value leaves dirty_ alone, so setting it repeatedly causes no disk writes. The
    // comparison includes the type: an int 1 over a stored float 1 is a change.
    if (before != values_.values().end() && before->second == InMemorySettingsStore::Value(value)) return;
    values_.SetInt(key, value);
    dirty_ = true;
}

void FileSettingsStore::SetFloat(std::string_view key, float value) {
    if (!Allowed(key, value)) return;
    const auto before = values_.values().find(key);
    if (before != values_.values().end() && before->second == InMemorySettingsStore::Value(value)) return;
    values_.SetFloat(key, value);
    dirty_ = true;
}

void FileSettingsStore::DeleteAll() {
    values_.DeleteAll();
    dirty_ = true;
}

bool FileSettingsStore::Flush() {
    // With nothing to write, the answer is whether this store could save at all. A failed Write
    // leaves dirty_ set, so the next Flush tries again.
    if (!dirty_) return !readOnly_;
    try {
        return Write();
    } catch (const std::exception& e) {
        Log::Warn(fmt::format("settings: could not save {}: {}", file_.string(), e.what()));
        return false;
    }
}

void FileSettingsStore::Load() {
    std::error_code ec;
    const fs::file_status status = fs::status(file_, ec);
    // Tested before ec, which may be set for a missing file too. A first run starts empty and
    // stays writable.
    if (status.type() == fs::file_type::not_found) return;
    if (ec || status.type() != fs::file_type::regular) {
        readOnly_ = true;
        Log::Warn(fmt::format("settings: cannot use {} ({}); settings will not be saved this run", file_.string(),
                              ec ? ec.message() : std::string("not a regular file")));
        return;
    }

    std::vector<std::string> problems;
    std::string text;
    const std::uintmax_t size = fs::file_size(file_, ec);
    // Too large a file is never read into memory; it goes straight to the damaged path below with
    // no entries kept.
    if (!ec && size > kMaxSettingsTextBytes) {
        problems.push_back(fmt::format("{} bytes, too large", size));
    } else {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream buffer;
        if (in) buffer << in.rdbuf();
        if (!in || in.bad()) {
            // A file that cannot be read may still be good, so it is neither moved nor
            // overwritten.
            readOnly_ = true;
            Log::Warn(fmt::format("settings: cannot read {}; settings will not be saved this run", file_.string()));
            return;
        }
        text = std::move(buffer).str();
    }

    if (problems.empty()) {
        ParsedSettings parsed = ParseSettingsText(text, rules_);
        // Entries that parsed are taken even if others had problems; those problems then send the
        // file down the path below.
        for (auto& [key, value] : parsed.entries) values_.Put(std::move(key), value);
        problems = std::move(parsed.problems);
    }
    if (problems.empty()) return;

    // Damaged: keep the file for a person to look at, under a name no other
    // moved-aside file has.
    // Numbered after every earlier one of the same second, so that it also
    // sorts as the newest.
    const std::int64_t now = unixNow_();
    const std::string stem = fmt::format("{}.corrupt-{}", file_.string(), now);
    // Becomes the highest number already used for this second. With corrupt-1700 and
    // corrupt-1700-2 present it is 2, and the new name ends in -3; with none it stays 0 and the
    // plain name is used.
    std::int64_t number = 0;
    for (const auto& [order, path] : MovedAsideFiles())
        if (order.first == now) number = std::max(number, order.second);
    fs::path aside = number == 0 ? fs::path(stem) : fs::path(fmt::format("{}-{}", stem, number + 1));
    // A rename would silently replace an existing file, so names are tried until one is free, up
    // to a limit. symlink_status makes a dangling link count as taken.
    for (std::int64_t n = number + 2; fs::exists(fs::symlink_status(aside, ec)) && n < number + 10000; ++n)
        aside = fmt::format("{}-{}", stem, n);
    const std::size_t kept = values_.values().size();
    const std::string outcome = kept == 0 ? std::string("started from defaults")
                                          : fmt::format("kept {} readable entr{}", kept, kept == 1 ? "y" : "ies");
    fs::rename(file_, aside, ec);
    if (ec) {
        // Saving over it would lose it for good; better to save nothing.
        readOnly_ = true;
        Log::Warn(fmt::format("settings: {} is damaged ({}); could not move it aside to {} ({}), {}, "
                              "settings will not be saved this run",
                              file_.string(), DescribeProblems(problems), aside.string(), ec.message(), outcome));
        return;
    }
    movedAside_ = aside;
    // With nothing kept there is no file at the old path until a setting changes.
    dirty_ = kept > 0;  // write the readable entries back
    // Comes after the rename, so the file just moved counts towards the limit.
    PruneMovedAside();
    Log::Warn(fmt::format("settings: {} is damaged ({}); moved it to {} and {}", file_.string(), DescribeProblems(problems),
                          aside.string(), outcome));
}

bool FileSettingsStore::Write() {
    auto fail = [&](const std::string& why) {
        // Warns once per run of failures: the flag is cleared only by a save that succeeds, so
        // regular flushes do not fill the log.
        if (!warnedSave_)
            Log::Warn(fmt::format("settings: {}; settings stay in memory for now", why));
        warnedSave_ = true;
        return false;
    };
    if (readOnly_) return fail(fmt::format("not saving over {}", file_.string()));

    const fs::path dir = file_.parent_path();
    std::error_code ec;
    if (!dir.empty()) {
        fs::create_directories(dir, ec);
        if (ec) return fail(fmt::format("cannot create data folder {} ({})", dir.string(), ec.message()));
    }

    const std::string text = FormatSettingsText(values_.values());

    // Beside the real file, because a rename cannot cross file systems.
    const fs::path tmp = WithSuffix(file_, ".tmp");
    std::string error;
    // The text must be on disk before the rename; otherwise a power cut could leave the new name
    // pointing to an incomplete file.
    if (!WriteSynced(tmp, text, error)) return fail(error);
    SaveStep("closed");
    fs::rename(tmp, file_, ec);
    SaveStep("renamed");
    if (ec) {
        fs::remove(tmp, ec);
        return fail(fmt::format("cannot replace {} ({})", file_.string(), ec.message()));
    }
    SyncFolder(dir);
    SaveStep("folder-synced");
    // Cleared only here, after the rename, so each earlier failure keeps the changes pending.
    dirty_ = false;
    warnedSave_ = false;
    return true;
}

std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, fs::path>> FileSettingsStore::MovedAsideFiles() const {
    const std::string prefix = file_.filename().string() + ".corrupt-";
    std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, fs::path>> aside;
    std::error_code ec;
    // A bare file name has an empty parent, which cannot be listed; "." stands for the same
    // folder.
    const fs::path dir = file_.parent_path().empty() ? fs::path(".") : file_.parent_path();
    // Uses the error-code forms, so a folder that cannot be read ends the loop with what was found
    // so far instead of throwing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (auto order = AsideOrder(name, prefix)) aside.emplace_back(*order, it->path());
    }
    // Oldest first by the time and number in their names, which the file
    // times may not follow (a moved file keeps its own).
    std::sort(aside.begin(), aside.end());
    return aside;
}

void FileSettingsStore::PruneMovedAside() const {
    const auto aside = MovedAsideFiles();
    std::error_code ec;
    // Adds on the left because size() - kKeptAsideFiles would wrap round when there are fewer
    // files than the limit. With a limit of 3 and five files, indexes 0 and 1, the oldest, are
    // removed; a failed removal is ignored.
    for (std::size_t i = 0; i + kKeptAsideFiles < aside.size(); ++i) fs::remove(aside[i].second, ec);
}

void FileSettingsStore::SetSaveStepHook(std::function<void(std::string_view step)> hook) {
    // An empty function switches the hook off, since SaveStep tests it before calling.
    SaveStepHook() = std::move(hook);
}

// ---------------------------------------------------------------------------

fs::path DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An unset, empty or relative value falls through to HOME.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "turfstack";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "turfstack";
    // With neither variable usable, the path is relative, so it depends on the folder the program
    // was started in.
    return fs::path("turfstack");
}

fs::path DefaultSettingsFile() { return DefaultDataDir() / "settings.json"; }

}  // namespace engine
