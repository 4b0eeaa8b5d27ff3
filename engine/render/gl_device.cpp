// The OpenGL device: the one file that talks to GL. Written against the
// subset OpenGL 3.3 core shares with OpenGL ES 3.0 (instanced draws,
// vertex array objects, R8 textures), so the browser build can use it too.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>  // WebGL 2
#else
#include <epoxy/gl.h>
#endif

#include <cstddef>
#include <string>
#include <unordered_map>

#include <glm/gtc/type_ptr.hpp>

#include "engine/platform/log.h"
#include "engine/render/gpu_device.h"

namespace engine {

namespace {

// Attribute slots shared by the mesh shaders (see assets/shaders/*.vert).
enum : GLuint {
    kPosition = 0,
    kNormal = 1,
    kColor = 2,
    // A matrix attribute takes one slot per column: four for the model matrix, three for the
    // normal matrix. Changing a number here means changing the shaders' locations as well.
    kModel = 3,         // 3..6
    kNormalMatrix = 7,  // 7..9
    kTint = 10,
};
// And by the sprite shaders.
enum : GLuint { kSpritePosition = 0, kSpriteUv = 1, kSpriteColor = 2 };

// While a buffer is bound, GL reads these pointer arguments as byte offsets into it.
const void* Offset(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// Leaves log untouched on success; on failure fills it with the compiler's text, without closing
// NULs and newlines.
bool Compile(GLuint sh, const std::string& src, std::string& log) {
    const char* p = src.c_str();
    glShaderSource(sh, 1, &p, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (ok) return true;
    GLint len = 0;
    glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &len);
    // The length GL reports counts the closing NUL, so the string needs trimming afterwards.
    log.assign(static_cast<std::size_t>(len > 1 ? len : 1), '\0');
    glGetShaderInfoLog(sh, len, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return false;
}

// Hands out GpuIds for meshes and textures and keeps the GL names behind them in maps. A frame
// starts with BeginFrame, which stores the shared parameters; each draw then goes through Use,
// which binds the program and sets the state. Instances for all meshes share one buffer, while
// each sprite layer has its own. The GL context must be current from construction to destruction.
class GlDevice final : public GpuDevice {
public:
    GlDevice() {
        auto text = [](GLenum what) {
            const GLubyte* s = glGetString(what);
            // glGetString may return null, which a std::string cannot be built from.
            return s ? reinterpret_cast<const char*>(s) : "?";
        };
        Log::Info(std::string("render: OpenGL ") + text(GL_VERSION) + " on " + text(GL_RENDERER));
        glGenBuffers(1, &instanceBuffer_);
        for (auto& s : sprites_) {
            glGenVertexArrays(1, &s.vao);
            glGenBuffers(1, &s.vbo);
            glGenBuffers(1, &s.ibo);
            // The vertex array records the index buffer and, for each attribute, the vertex buffer
            // bound when its pointer is set. After this, binding the vertex array is enough to
            // draw, and refilling the same buffers keeps it valid.
            glBindVertexArray(s.vao);
            glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
            const GLsizei stride = sizeof(SpriteVertex);
            glEnableVertexAttribArray(kSpritePosition);
            glVertexAttribPointer(kSpritePosition, 3, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(SpriteVertex, position)));
            glEnableVertexAttribArray(kSpriteUv);
            glVertexAttribPointer(kSpriteUv, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(SpriteVertex, uv)));
            glEnableVertexAttribArray(kSpriteColor);
            glVertexAttribPointer(kSpriteColor, 4, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(SpriteVertex, color)));
        }
        glBindVertexArray(0);
        // Rows are packed without padding. With GL's default of 4, a one-channel image 3 pixels
        // wide would be read as 4 bytes a row and come out skewed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glFrontFace(GL_CW);  // our front faces run clockwise on screen (left-handed world)
        glCullFace(GL_BACK);
    }

    ~GlDevice() override {
        for (auto& [id, m] : meshes_) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
        for (auto& [id, t] : textures_) glDeleteTextures(1, &t.tex);
        for (auto& s : sprites_) {
            glDeleteVertexArrays(1, &s.vao);
            glDeleteBuffers(1, &s.vbo);
            glDeleteBuffers(1, &s.ibo);
        }
        glDeleteBuffers(1, &instanceBuffer_);
        for (auto& [sh, p] : programs_) glDeleteProgram(p.id);
    }

    // Stops at the first shader that fails and describes it in error; programs built before it
    // stay loaded. Programs are found by the address of their Shader, so draws must pass the same
    // object.
    bool LoadShaders(const std::vector<ShaderSource>& sources, std::string& error) override {
        for (const ShaderSource& s : sources) {
            GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
            std::string log;
            bool ok = true;
            if (!Compile(vs, s.vertex, log)) {
                error = "shader " + s.shader->fileStem() + ".vert does not compile: " + log;
                ok = false;
            } else if (!Compile(fs, s.fragment, log)) {
                error = "shader " + s.shader->fileStem() + ".frag does not compile: " + log;
                ok = false;
            }
            GLuint prog = 0;
            if (ok) {
                prog = glCreateProgram();
                glAttachShader(prog, vs);
                glAttachShader(prog, fs);
                glLinkProgram(prog);
                GLint linked = 0;
                glGetProgramiv(prog, GL_LINK_STATUS, &linked);
                if (!linked) {
                    GLint len = 0;
                    glGetProgramiv(prog, GL_INFO_LOG_LENGTH, &len);
                    log.assign(static_cast<std::size_t>(len > 1 ? len : 1), '\0');
                    glGetProgramInfoLog(prog, len, nullptr, log.data());
                    // This log is not trimmed, so c_str() cuts it at the first NUL.
                    error = "shader " + s.shader->name() + " does not link: " + log.c_str();
                    glDeleteProgram(prog);
                    ok = false;
                }
            }
            // Needed on success and failure alike. A linked program keeps its attached shaders
            // alive until it is deleted itself.
            glDeleteShader(vs);
            glDeleteShader(fs);
            if (!ok) return false;
            Program p;
            p.id = prog;
            // A uniform the program does not have, or that the linker dropped, gives -1, and the
            // code that sets it checks for that.
            p.viewProjection = glGetUniformLocation(prog, "uViewProjection");
            p.toLight = glGetUniformLocation(prog, "uToLight");
            p.lightColor = glGetUniformLocation(prog, "uLightColor");
            p.ambient = glGetUniformLocation(prog, "uAmbient");
            p.screenSize = glGetUniformLocation(prog, "uScreenSize");
            p.imageMode = glGetUniformLocation(prog, "uImageMode");
            p.image = glGetUniformLocation(prog, "uImage");
            // glUniform writes to the program in use, so this comes first. The sampler's value
            // stays with the program, so pointing it at texture unit 0 once is enough.
            glUseProgram(prog);
            if (p.image >= 0) glUniform1i(p.image, 0);
            programs_[s.shader.get()] = p;
        }
        glUseProgram(0);
        return true;
    }

    void BeginFrame(const FrameParams& f) override {
        // GL keeps an error until it is asked, so this catches what went wrong since the last
        // check. Only the first is logged, so a fault that recurs does not flood the log.
        if (GLenum e = glGetError(); e != GL_NO_ERROR && !reportedError_) {
            Log::Warn("render: GL error 0x" + ToHex(e) + " in the previous frame");
            reportedError_ = true;
        }
        frame_ = f;
        // A new stamp makes every program's own stamp stale, so Use sends the frame's uniforms
        // again. Both start at 0, so a draw before the first BeginFrame sends none.
        ++frameStamp_;
        glViewport(0, 0, f.width, f.height);
        // glClear obeys the depth mask. If the last draw had depth writes off, the depth buffer
        // would keep the old frame's values.
        glDepthMask(GL_TRUE);
        glClearColor(f.clearColor.r, f.clearColor.g, f.clearColor.b, 1.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Sets up the attributes that come from the mesh's own vertices. The instance slots are only
    // enabled here; DrawMesh points them at the instance buffer, since their offset depends on the
    // draw.
    GpuId CreateMesh() override {
        MeshObject m;
        glGenVertexArrays(1, &m.vao);
        glGenBuffers(1, &m.vbo);
        glGenBuffers(1, &m.ibo);
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        const GLsizei stride = sizeof(GpuVertex);
        glEnableVertexAttribArray(kPosition);
        glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(GpuVertex, position)));
        glEnableVertexAttribArray(kNormal);
        glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(GpuVertex, normal)));
        glEnableVertexAttribArray(kColor);
        // Color bytes are normalized, so 255 reaches the shader as 1.0 and 51 as 0.2.
        glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, Offset(offsetof(GpuVertex, color)));
        for (GLuint i = 0; i < 4; ++i) {
            glEnableVertexAttribArray(kModel + i);
            // A divisor of 1 moves the attribute on once per instance instead of once per vertex.
            glVertexAttribDivisor(kModel + i, 1);
        }
        for (GLuint i = 0; i < 3; ++i) {
            glEnableVertexAttribArray(kNormalMatrix + i);
            glVertexAttribDivisor(kNormalMatrix + i, 1);
        }
        glEnableVertexAttribArray(kTint);
        glVertexAttribDivisor(kTint, 1);
        glBindVertexArray(0);
        // Meshes and textures share the counter. It starts at 1, so 0 is free to mean no texture
        // in DrawSprites.
        const GpuId id = nextId_++;
        meshes_[id] = m;
        return id;
    }

    // Replaces the whole mesh; an unknown id is ignored. The index count is not kept, so the
    // caller passes it to DrawMesh.
    void UploadMesh(GpuId id, std::span<const GpuVertex> v, std::span<const std::uint32_t> i) override {
        auto it = meshes_.find(id);
        if (it == meshes_.end()) return;
        // The index buffer is part of the vertex array's state.
        glBindVertexArray(it->second.vao);
        // The array buffer binding, unlike the index buffer's, is not part of the vertex array and
        // must be set here.
        glBindBuffer(GL_ARRAY_BUFFER, it->second.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size_bytes()), v.data(), GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(i.size_bytes()), i.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
    }

    void DestroyMesh(GpuId id) override {
        auto it = meshes_.find(id);
        if (it == meshes_.end()) return;
        glDeleteVertexArrays(1, &it->second.vao);
        glDeleteBuffers(1, &it->second.vbo);
        glDeleteBuffers(1, &it->second.ibo);
        meshes_.erase(it);
    }

    // Replaces all instances, so the ranges given to DrawMesh count within the latest upload.
    void UploadInstances(std::span<const GpuInstance> inst) override {
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
        // A fresh store each time, so the driver need not wait for the
        // draws still reading the old one.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(inst.size_bytes()), inst.data(), GL_STREAM_DRAW);
    }

    void DrawMesh(GpuId id, std::uint32_t indexCount, const DrawState& st, std::uint32_t first,
                  std::uint32_t count) override {
        auto it = meshes_.find(id);
        // Unknown meshes and empty draws return before any GL state changes.
        if (it == meshes_.end() || count == 0 || indexCount == 0) return;
        if (!Use(st)) return;
        glBindVertexArray(it->second.vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
        // OpenGL 3.3 and ES 3.0 have no draw call with a starting instance, so the attribute
        // pointers are moved instead. With first at 10, every pointer starts ten GpuInstance sizes
        // in, and column 2 of the model matrix adds 2 * 4 * 4 = 32 bytes to its field's offset.
        // The pointers take the buffer bound just above, and first + count must stay within what
        // was uploaded.
        const std::size_t base = static_cast<std::size_t>(first) * sizeof(GpuInstance);
        const GLsizei stride = sizeof(GpuInstance);
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(kModel + c, 4, GL_FLOAT, GL_FALSE, stride,
                                  Offset(base + offsetof(GpuInstance, model) + c * 4 * sizeof(float)));
        for (GLuint c = 0; c < 3; ++c)
            glVertexAttribPointer(kNormalMatrix + c, 3, GL_FLOAT, GL_FALSE, stride,
                                  Offset(base + offsetof(GpuInstance, normal) + c * 3 * sizeof(float)));
        glVertexAttribPointer(kTint, 4, GL_FLOAT, GL_FALSE, stride, Offset(base + offsetof(GpuInstance, color)));
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(count));
        glBindVertexArray(0);
    }

    void UploadSprites(SpriteLayer layer, std::span<const SpriteVertex> v, std::span<const std::uint32_t> i) override {
        // The layer's number is the array index, so it must be 0 or 1.
        SpriteObject& s = sprites_[static_cast<int>(layer)];
        glBindVertexArray(s.vao);
        glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size_bytes()), v.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(i.size_bytes()), i.data(), GL_STREAM_DRAW);
        glBindVertexArray(0);
    }

    void DrawSprites(SpriteLayer layer, const DrawState& st, GpuId texture, std::uint32_t firstIndex,
                     std::uint32_t indexCount) override {
        // Use has to come first: it makes the program current for the uniform below, and its
        // success means the lookup on the next line finds an existing entry.
        if (indexCount == 0 || !Use(st)) return;
        const Program& p = programs_[st.shader];
        // 0 draws without an image, 1 with a one-channel texture, 2 with a color one. An id that
        // is not found falls back to 0.
        int mode = 0;
        if (auto it = textures_.find(texture); texture != 0 && it != textures_.end()) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, it->second.tex);
            mode = it->second.channels == 1 ? 1 : 2;
        }
        // Sent on every draw, not once a frame, because it depends on the texture.
        if (p.imageMode >= 0) glUniform1i(p.imageMode, mode);
        glBindVertexArray(sprites_[static_cast<int>(layer)].vao);
        // The start is a byte offset: a firstIndex of 6 gives 24.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT,
                       Offset(static_cast<std::size_t>(firstIndex) * sizeof(std::uint32_t)));
        glBindVertexArray(0);
    }

    GpuId CreateTexture() override {
        Texture t;
        glGenTextures(1, &t.tex);
        glBindTexture(GL_TEXTURE_2D, t.tex);
        // GL's default minifying filter expects mipmaps, and none are made here; without this the
        // texture would be incomplete and not sample properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const GpuId id = nextId_++;
        textures_[id] = t;
        return id;
    }

    // One channel is stored as R8 and any other count as RGBA, so pixels must hold w * h bytes or
    // four times that: a 3x2 image needs 6 or 24.
    void UploadTexture(GpuId id, int w, int h, int channels, std::span<const std::uint8_t> pixels) override {
        auto it = textures_.find(id);
        if (it == textures_.end()) return;
        // Remembered so that DrawSprites can choose the image mode.
        it->second.channels = channels;
        glBindTexture(GL_TEXTURE_2D, it->second.tex);
        if (channels == 1)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }

    void DestroyTexture(GpuId id) override {
        auto it = textures_.find(id);
        if (it == textures_.end()) return;
        glDeleteTextures(1, &it->second.tex);
        textures_.erase(it);
    }

    // Copies the back buffer, top row first. On failure rgba keeps its old contents.
    bool ReadPixels(int w, int h, std::vector<std::uint8_t>& rgba) override {
        if (w <= 0 || h <= 0) return false;
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * h * 4);
        glFinish();
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        // An error still pending from an earlier call also ends up here.
        if (glGetError() != GL_NO_ERROR) return false;
        // GL reads from the bottom row up.
        rgba.resize(raw.size());
        // With h at 3, output row 0 comes from raw row 2, row 1 from row 1 and row 2 from row 0.
        const std::size_t row = static_cast<std::size_t>(w) * 4;
        for (int y = 0; y < h; ++y)
            std::copy_n(raw.data() + static_cast<std::size_t>(h - 1 - y) * row, row, rgba.data() + y * row);
        return true;
    }

private:
    struct Program {
        GLuint id = 0;
        GLint viewProjection = -1, toLight = -1, lightColor = -1, ambient = -1, screenSize = -1, imageMode = -1,
              image = -1;
        // The frame in which this program last received the shared uniforms.
        std::uint64_t stamp = 0;
    };
    struct MeshObject {
        GLuint vao = 0, vbo = 0, ibo = 0;
    };
    struct SpriteObject {
        GLuint vao = 0, vbo = 0, ibo = 0;
    };
    struct Texture {
        GLuint tex = 0;
        int channels = 4;
    };

    // Takes the lowest four bits first and puts each digit in front: 1282 gives 2, then 02, then
    // 502. The loop body runs at least once, so zero gives "0".
    static std::string ToHex(unsigned v) {
        static const char* d = "0123456789abcdef";
        std::string s;
        do {
            s.insert(s.begin(), d[v & 15]);
            v >>= 4;
        } while (v);
        return s;
    }

    // Binds the program and the fixed-function state of a draw.
    bool Use(const DrawState& st) {
        // A shader that was never loaded returns false, and the callers skip the draw.
        auto it = programs_.find(st.shader);
        if (it == programs_.end()) return false;
        Program& p = it->second;
        glUseProgram(p.id);
        // Uniforms belong to the program, so each one needs the frame's values only at its first
        // draw of the frame.
        if (p.stamp != frameStamp_) {
            p.stamp = frameStamp_;
            if (p.viewProjection >= 0)
                glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, glm::value_ptr(frame_.viewProjection));
            if (p.toLight >= 0) glUniform3f(p.toLight, frame_.toLight.x, frame_.toLight.y, frame_.toLight.z);
            if (p.lightColor >= 0) glUniform3f(p.lightColor, frame_.lightColor.r, frame_.lightColor.g, frame_.lightColor.b);
            if (p.ambient >= 0) glUniform3f(p.ambient, frame_.ambientColor.r, frame_.ambientColor.g, frame_.ambientColor.b);
            if (p.screenSize >= 0) glUniform2f(p.screenSize, static_cast<float>(frame_.width), static_cast<float>(frame_.height));
        }
        if (st.blend == BlendMode::Alpha) {
            glEnable(GL_BLEND);
            // Alpha has its own factors so that an opaque target stays opaque: 0.5 over 1 gives
            // 0.5 + 1 * 0.5 = 1, where the color factors would give 0.75.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        if (st.depthTest) {
            glEnable(GL_DEPTH_TEST);
            // Equal depth passes, so a surface drawn again at the same depth shows over the first.
            glDepthFunc(GL_LEQUAL);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        // This stays set after the draw, which is why BeginFrame turns depth writes back on before
        // clearing.
        glDepthMask(st.depthWrite ? GL_TRUE : GL_FALSE);
        if (st.cullBackFaces)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        return true;
    }

    // Keyed by address; the device does not own the Shader objects.
    std::unordered_map<const Shader*, Program> programs_;
    std::unordered_map<GpuId, MeshObject> meshes_;
    std::unordered_map<GpuId, Texture> textures_;
    SpriteObject sprites_[2];
    GLuint instanceBuffer_ = 0;
    GpuId nextId_ = 1;
    FrameParams frame_;
    std::uint64_t frameStamp_ = 0;
    bool reportedError_ = false;
};

}  // namespace

// Needs a current GL context, since the constructor already makes GL calls.
std::unique_ptr<GpuDevice> CreateGlDevice() { return std::make_unique<GlDevice>(); }

}  // namespace engine
