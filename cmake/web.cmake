# The browser build (em++ from Debian's emscripten). Provides the same
# targets the native build gets from find_package, made from what Debian
# ships: header-only libraries from /usr/include (each through its own
# folder, never /usr/include itself, so the C library stays emscripten's),
# and Bullet built from Debian's source package of the native version
# (unpacked by scripts/install-web-deps.sh).

set(TURFSTACK_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps" CACHE PATH "Where install-web-deps.sh unpacked Bullet")

# Choose exceptions explicitly: emscripten's default aborts on a throw.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# Header-only libraries, each through a folder of its own.
set(_web_include "${CMAKE_BINARY_DIR}/system-include")
file(MAKE_DIRECTORY "${_web_include}")
foreach(dir glm nlohmann fmt stb CLI)
  if(NOT EXISTS "/usr/include/${dir}")
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/install-deps.sh")
  endif()
  if(NOT EXISTS "${_web_include}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${_web_include}/${dir}" SYMBOLIC)
  endif()
endforeach()

# Emscripten's libc++ has coroutines only under std::experimental.
include_directories(SYSTEM "${CMAKE_CURRENT_LIST_DIR}/web-include")
add_compile_options("SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/web-include/turfstack_web_compat.h")

foreach(target glm::glm nlohmann_json::nlohmann_json CLI11::CLI11 PkgConfig::STB fmt::fmt)
  add_library(${target} INTERFACE IMPORTED)
  target_include_directories(${target} SYSTEM INTERFACE "${_web_include}")
endforeach()
target_include_directories(PkgConfig::STB SYSTEM INTERFACE "${_web_include}/stb")
# Debian ships fmt compiled for the host only; its headers also work alone.
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
# GL comes with emscripten (WebGL 2 through the GLES 3 headers), the
# window from the browser back end: nothing to link for either.
add_library(PkgConfig::EPOXY INTERFACE IMPORTED)
add_library(glfw INTERFACE IMPORTED)

# Bullet: its three unity files in one static library, in single precision
# like Debian's libbullet-dev.
set(_bullet "${TURFSTACK_WEB_DEPS}/bullet/src")
if(NOT EXISTS "${_bullet}/btBulletDynamicsAll.cpp")
  message(FATAL_ERROR "Bullet's source is not under ${TURFSTACK_WEB_DEPS}/bullet: run scripts/install-web-deps.sh")
endif()
add_library(bullet_web STATIC "${_bullet}/btLinearMathAll.cpp" "${_bullet}/btBulletCollisionAll.cpp"
                              "${_bullet}/btBulletDynamicsAll.cpp")
target_include_directories(bullet_web SYSTEM PUBLIC "${_bullet}")
target_compile_options(bullet_web PRIVATE -w)
set(BULLET_INCLUDE_DIRS "${_bullet}")
set(BULLET_LIBRARIES bullet_web)
