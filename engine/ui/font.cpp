/*
 * Turns a font file into text metrics and one glyph atlas, with stb_truetype parsing the file and
 * drawing the glyphs. Load opens the file, fills the tables that Find indexes and checks what
 * later divisions and fallbacks rely on; metrics are then font units from those tables times
 * Scale. Glyph and atlas pass through EnsureBaked first, because the packed boxes and the image
 * exist only after Bake. The two default fonts sit behind one mutex and load on demand.
 * NextCodepoint feeds Measure one character at a time.
 */
#include "engine/ui/font.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

namespace engine {

namespace {

// Atomic because each font has its own once_flag, so two fonts may bake on different threads at
// the same time.
std::atomic<int> g_bakes{0};

// What the atlas holds: printable ASCII, Latin-1, and the few symbols the
// HUD uses (dashes, quotes, ellipsis, bullets, arrows, stars, ticks, the
// kill counter's skull).
const std::vector<int>& AtlasCodepoints() {
    // Built on the first call and unchanged afterwards, so threads share it without a lock. The 95
    // ASCII codes must stay first and unbroken: Find and the kerning table rely on index = code -
    // 32.
    static const std::vector<int> list = [] {
        std::vector<int> cps;
        for (int c = 32; c <= 126; ++c) cps.push_back(c);
        for (int c = 160; c <= 255; ++c) cps.push_back(c);
        for (int c :
             {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2190, 0x2191, 0x2192,
              0x2193, 0x2605, 0x2606, 0x2713, 0x2717, 0x25B2, 0x25BC, 0x25C0, 0x25B6, 0x2665, 0x00D7, 0x2620})
            cps.push_back(c);
        // Find and HasGlyph use binary search, so the order must be ascending. 0x00D7 arrives
        // twice, from the Latin-1 loop and from the symbol list; dropping the repeat gives each
        // code a single index.
        std::sort(cps.begin(), cps.end());
        cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
        return cps;
    }();
    return list;
}

// The bytes of a font file. Mapped rather than read: measuring text touches
// a few of its tables only, and a run without a window reads no more than
// those pages of the file.
class FontFile {
public:
    FontFile() = default;
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;
    ~FontFile() {
        // Only a mapping needs undoing here; bytes from ReadAll belong to copy_, which frees
        // itself.
        if (mapped_) munmap(const_cast<unsigned char*>(bytes_), size_);
    }

    // "" or why the file cannot be used.
    std::string Open(const std::string& path) {
        errno = 0;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno ? errno : ENOENT);
        struct stat st {};
        std::string problem;
        if (fstat(fd, &st) != 0)
            problem = std::strerror(errno);
        else if (!S_ISREG(st.st_mode))
            problem = "not a file";
        else if (st.st_size > 0) {
            // An empty file skips this branch and reports no problem, leaving data() null and
            // size() 0. Load turns it away by its size check.
            size_ = static_cast<std::size_t>(st.st_size);
            // The mapping outlives the descriptor, which is why fd can be closed below on success
            // too.
            void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                bytes_ = static_cast<const unsigned char*>(p);
                mapped_ = true;
            } else if (!ReadAll(fd)) {
                problem = "read error";
            }
        }
        ::close(fd);
        return problem;
    }
    const unsigned char* data() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    // Where mapping is not to be had.
    bool ReadAll(int fd) {
        copy_.resize(size_);
        std::size_t got = 0;
        // read may deliver less than asked, so it repeats until the size is reached. An
        // interrupted call is retried; end of file or another error stops the loop.
        while (got < size_) {
            const ssize_t n = ::read(fd, copy_.data() + got, size_ - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // What arrived is kept and size_ shrinks to match, so size() never exceeds the bytes held.
        // Only zero bytes count as failure.
        copy_.resize(got);
        size_ = got;
        bytes_ = copy_.data();
        return got > 0;
    }
    const unsigned char* bytes_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::vector<unsigned char> copy_;
};

// Kerning of a printable ASCII pair not looked up yet.
constexpr std::int16_t kKernUnknown = std::numeric_limits<std::int16_t>::min();

}  // namespace

// Per-font state. Apart from the lazily filled asciiKern, packed and atlas, it is settled by the
// end of Load, so the const methods of Font can read it from several threads.
struct Font::Impl {
    std::string path;
    FontFile file;
    // Keeps a pointer into the bytes of `file`, so the two must live equally long and the bytes
    // must not move.
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;
    const std::vector<int>& codepoints = AtlasCodepoints();  // sorted
    // 0 marks a character the font lacks.
    std::vector<int> glyphIndex;                             // per codepoint
    std::vector<int> advance;                                // per codepoint, font units
    int fallback = 0;                                        // index of '?'
    // Kerning of printable ASCII pairs, each looked up in the font the first
    // time it is asked for (the rest asks the font each time). Fonts are
    // shared between threads: a pair two threads look up at once gets the
    // same value twice.
    std::unique_ptr<std::atomic<std::int16_t>[]> asciiKern;
    int offset = 0;  // of the font in the file
    // Baked on first use: a run without a window measures text but never
    // draws it, and needs no atlas.
    std::once_flag bakeOnce;
    // packed[k][i] is the box of codepoints[i] at kBakedSizes[k].
    std::array<std::vector<stbtt_packedchar>, kBakedSizes.size()> packed;
    std::shared_ptr<const OverlayImage> atlas;

    void Bake();
    // Threads arriving during the bake wait in call_once until it ends, so packed and atlas can be
    // read without a lock after this returns.
    void EnsureBaked() {
        std::call_once(bakeOnce, [this] { Bake(); });
    }

    // Index into codepoints, '?' when missing.
    int Find(char32_t cp) const {
        // No search for the common case: 'A' is 65, so index 33.
        if (cp >= 32 && cp <= 126)  // the first 95 entries
            return glyphIndex[cp - 32] != 0 ? static_cast<int>(cp - 32) : fallback;
        auto it = std::lower_bound(codepoints.begin(), codepoints.end(), static_cast<int>(cp));
        if (it != codepoints.end() && *it == static_cast<int>(cp) && glyphIndex[it - codepoints.begin()] != 0)
            return static_cast<int>(it - codepoints.begin());
        return fallback;
    }
    // Pixels per font unit. With ascent 1900 and descent -500 the span is 2400 units, so size 24
    // gives 0.01. Load refuses fonts whose span is not positive, which keeps the divisor above
    // zero.
    float Scale(float size) const { return size / static_cast<float>(ascent - descent); }
};

void Font::Impl::Bake() {
    // Every size into one atlas, growing it until all fit.
    const int n = static_cast<int>(codepoints.size());
    // Sized before the loop because the ranges below hold raw pointers into these vectors.
    for (auto& p : packed) p.resize(n);
    int width = 1024;
    bool ok = false;
    std::vector<unsigned char> pixels;
    int height = 512;
    // Tries heights 512, 1024, 2048, 4096 and 8192 at a fixed width. Each try starts over on
    // cleared pixels, since a failed one may have drawn part of the glyphs.
    for (; height <= 8192; height *= 2) {
        pixels.assign(static_cast<std::size_t>(width) * height, 0);
        stbtt_pack_context pc;
        // Stride 0 means rows without gaps; the 2 leaves pixels between glyphs so that filtered
        // sampling does not pick up a neighbour.
        if (!stbtt_PackBegin(&pc, pixels.data(), width, height, 0, 2, nullptr)) break;
        stbtt_PackSetOversampling(&pc, 1, 1);
        std::array<stbtt_pack_range, kBakedSizes.size()> ranges{};
        for (std::size_t k = 0; k < kBakedSizes.size(); ++k) {
            // A positive size is measured from ascent to descent, the same span Scale divides by,
            // so baked boxes and advances agree.
            ranges[k].font_size = kBakedSizes[k];
            ranges[k].first_unicode_codepoint_in_range = 0;
            ranges[k].array_of_unicode_codepoints = const_cast<int*>(codepoints.data());  // only read
            ranges[k].num_chars = n;
            ranges[k].chardata_for_range = packed[k].data();
        }
        ok = stbtt_PackFontRanges(&pc, file.data(), offset, ranges.data(), static_cast<int>(ranges.size()));
        stbtt_PackEnd(&pc);
        if (ok) break;
    }
    if (!ok) {
        // Text then draws nothing: every glyph is an empty quad.
        pixels.assign(1, 0);
        width = height = 1;
        for (auto& p : packed) std::fill(p.begin(), p.end(), stbtt_packedchar{});
    }
    auto img = std::make_shared<OverlayImage>();
    img->width = width;
    img->height = height;
    img->channels = 1;
    img->pixels = std::move(pixels);
    atlas = std::move(img);
    ++g_bakes;
}

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

Font::LoadResult Font::Load(const std::string& path) {
    LoadResult result;
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    if (std::string problem = impl->file.Open(path); !problem.empty()) {
        result.error = "font file " + path + ": cannot be read (" + problem + ")";
        return result;
    }
    const unsigned char* data = impl->file.data();
    // The size test comes first so that a short or empty file, whose data may be null, is not read
    // for its header.
    int offset = impl->file.size() >= 12 ? stbtt_GetFontOffsetForIndex(data, 0) : -1;
    if (offset < 0 || !stbtt_InitFont(&impl->info, data, offset)) {
        result.error = "font file " + path + ": not a TrueType font";
        return result;
    }
    stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &impl->lineGap);

    const std::size_t n = impl->codepoints.size();
    impl->glyphIndex.reserve(n);
    impl->advance.reserve(n);
    for (int cp : impl->codepoints) {
        int g = stbtt_FindGlyphIndex(&impl->info, cp);
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&impl->info, g, &adv, &lsb);
        impl->glyphIndex.push_back(g);
        impl->advance.push_back(adv);
    }
    // '?' is 63, so this finds index 31. It is a position in codepoints, not a glyph number.
    auto q = std::lower_bound(impl->codepoints.begin(), impl->codepoints.end(), int('?'));
    impl->fallback = static_cast<int>(q - impl->codepoints.begin());
    // Find hands out the fallback without checking it again, and Scale divides by this span, so
    // both must hold before a Font exists.
    if (impl->glyphIndex[impl->fallback] == 0 || impl->ascent - impl->descent <= 0) {
        result.error = "font file " + path + ": has no Latin glyphs";
        return result;
    }
    impl->asciiKern = std::make_unique<std::atomic<std::int16_t>[]>(95 * 95);
    for (int k = 0; k < 95 * 95; ++k) impl->asciiKern[k].store(kKernUnknown, std::memory_order_relaxed);

    impl->offset = offset;
    // make_shared cannot reach the private constructor, hence the plain new.
    result.font = std::shared_ptr<Font>(new Font(std::move(impl)));
    return result;
}

namespace {

struct Defaults {
    std::mutex mutex;
    std::string paths[2] = {Font::kDefaultPath, Font::kDefaultBoldPath};
    Font::LoadResult loaded[2];
    bool tried[2] = {false, false};

    // The lock is held while loading, so two threads asking at once load the file once. A failure
    // is remembered as well: the file is not tried again until SetDefaultPaths clears `tried`.
    const Font::LoadResult& Get(int which) {
        std::lock_guard lock(mutex);
        if (!tried[which]) {
            loaded[which] = Font::Load(paths[which]);
            tried[which] = true;
        }
        return loaded[which];
    }
};

Defaults& TheDefaults() {
    static Defaults d;
    return d;
}

}  // namespace

std::shared_ptr<Font> Font::Default() {
    return TheDefaults().Get(0).font;
}
std::shared_ptr<Font> Font::DefaultBold() {
    return TheDefaults().Get(1).font;
}

// The regular font goes first; if it fails, its error returns before the bold one is tried.
std::string Font::CheckDefaultFonts() {
    for (int which : {0, 1})
        if (const auto& r = TheDefaults().Get(which); !r) return r.error;
    return {};
}

// Only the references held here are dropped. Whoever still holds a shared_ptr to an old font keeps
// it alive.
void Font::SetDefaultPaths(std::string regular, std::string bold) {
    Defaults& d = TheDefaults();
    std::lock_guard lock(d.mutex);
    d.paths[0] = std::move(regular);
    d.paths[1] = std::move(bold);
    for (int k : {0, 1}) {
        d.loaded[k] = {};
        d.tried[k] = false;
    }
}

int Font::atlasBakeCount() {
    return g_bakes.load();
}

const std::string& Font::path() const {
    return impl_->path;
}
const std::shared_ptr<const OverlayImage>& Font::atlas() const {
    impl_->EnsureBaked();
    return impl_->atlas;
}

float Font::Ascent(float size) const {
    return impl_->ascent * impl_->Scale(size);
}
float Font::Descent(float size) const {
    return impl_->descent * impl_->Scale(size);
}
float Font::LineHeight(float size) const {
    return (impl_->ascent - impl_->descent + impl_->lineGap) * impl_->Scale(size);
}

// Repeats the search instead of calling Find, whose '?' fallback would hide that the character is
// missing.
bool Font::HasGlyph(char32_t cp) const {
    auto it = std::lower_bound(impl_->codepoints.begin(), impl_->codepoints.end(), static_cast<int>(cp));
    return it != impl_->codepoints.end() && *it == static_cast<int>(cp) &&
           impl_->glyphIndex[it - impl_->codepoints.begin()] != 0;
}

float Font::Advance(char32_t cp, float size) const {
    // A tab is not in the atlas list and would otherwise take the width of '?'.
    if (cp == '\t') return 4 * Advance(' ', size);
    return impl_->advance[impl_->Find(cp)] * impl_->Scale(size);
}

float Font::Kerning(char32_t left, char32_t right, float size) const {
    int ia = impl_->Find(left), ib = impl_->Find(right);
    if (ia < 95 && ib < 95) {
        // One row of 95 per left character: 'A' (33) before 'V' (54) is slot 33 * 95 + 54 = 3189.
        // Relaxed order is enough because no other data depends on the slot.
        std::atomic<std::int16_t>& slot = impl_->asciiKern[ia * 95 + ib];
        std::int16_t k = slot.load(std::memory_order_relaxed);
        if (k == kKernUnknown) {
            k = static_cast<std::int16_t>(
                stbtt_GetGlyphKernAdvance(&impl_->info, impl_->glyphIndex[ia], impl_->glyphIndex[ib]));
            slot.store(k, std::memory_order_relaxed);
        }
        return k * impl_->Scale(size);
    }
    return stbtt_GetGlyphKernAdvance(&impl_->info, impl_->glyphIndex[ia], impl_->glyphIndex[ib]) *
           impl_->Scale(size);
}

GlyphQuad Font::Glyph(char32_t cp, float size, float screenPixels) const {
    // Starts at the largest bake and keeps it if none is big enough: 30 screen pixels pick 48, 200
    // pick 96.
    std::size_t bake = kBakedSizes.size() - 1;
    for (std::size_t k = 0; k < kBakedSizes.size(); ++k)
        if (kBakedSizes[k] >= screenPixels) {
            bake = k;
            break;
        }
    impl_->EnsureBaked();
    const stbtt_packedchar& pc = impl_->packed[bake][impl_->Find(cp)];
    // screenPixels only chooses the bake; the quad itself follows `size`. Size 24 from the 48 bake
    // halves each offset.
    const float k = size / kBakedSizes[bake];
    const float w = static_cast<float>(impl_->atlas->width), h = static_cast<float>(impl_->atlas->height);
    GlyphQuad q;
    // stb measures y downwards from the baseline; ours goes up.
    q.min = {pc.xoff * k, -pc.yoff2 * k};
    q.max = {pc.xoff2 * k, -pc.yoff * k};
    // Atlas rows run downwards too, so the bottom of the quad takes y1, the lower row of the box.
    q.uvMin = {pc.x0 / w, pc.y1 / h};
    q.uvMax = {pc.x1 / w, pc.y0 / h};
    return q;
}

Vec2 Font::Measure(std::string_view utf8, float size, float lineSpacing) const {
    if (utf8.empty()) return {0, 0};
    float widest = 0, line = 0;
    int lines = 1;
    char32_t prev = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = NextCodepoint(utf8, i);
        if (cp == '\r') continue;
        if (cp == '\n') {
            widest = std::max(widest, line);
            line = 0;
            // Stops kerning between the last character of one line and the first of the next.
            prev = 0;
            ++lines;
            continue;
        }
        if (prev) line += Kerning(prev, cp, size);
        line += Advance(cp, size);
        prev = cp;
    }
    widest = std::max(widest, line);
    // The first line takes the plain font height, each further one a spaced line step. Three lines
    // at size 20 with LineHeight 24 and spacing 1 give 20 + 2 * 24 = 68. A trailing newline counts
    // as one more line.
    return {widest, Ascent(size) - Descent(size) + (lines - 1) * LineHeight(size) * lineSpacing};
}

// `i` must be below s.size(), as the first byte is read unchecked. Each path moves `i` forward, so
// a loop over a string ends.
char32_t NextCodepoint(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // Continuation bytes announced by the lead byte; -1 for a byte that cannot start a character.
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra
    // bytes. E2 82 AC goes 0x2, 0x82, 0x20AC.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = byte(i + k);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest value that needs each length. C0 80 decodes to 0, below 0x80, and is refused as
    // overlong; surrogates and values past 0x10FFFF are refused with it.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

}  // namespace engine
