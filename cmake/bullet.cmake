# Bullet for the desktop game: Debian's source package of the very version
# of libbullet-dev (unpacked by scripts/install-bullet-source.sh), built as
# its three unity files into a static library the game links. Linked so, a
# start skips the dynamic linker's work on Bullet's three shared libraries
# (some 3 million instructions, a sixth of a one-frame headless run). The
# same code as the shared libraries, built as Debian builds them (-O2) in
# every build type, without sanitizers: the physics steps give the same bits.
# Without the source the game links the shared libraries.
set(TURFSTACK_BULLET_SOURCE "${CMAKE_SOURCE_DIR}/build/deps/bullet/src" CACHE PATH
    "Bullet's source (scripts/install-bullet-source.sh unpacks it there)")
if(EXISTS "${TURFSTACK_BULLET_SOURCE}/btBulletDynamicsAll.cpp")
  add_library(bullet_static STATIC "${TURFSTACK_BULLET_SOURCE}/btLinearMathAll.cpp"
                                   "${TURFSTACK_BULLET_SOURCE}/btBulletCollisionAll.cpp"
                                   "${TURFSTACK_BULLET_SOURCE}/btBulletDynamicsAll.cpp")
  # Replaces the project's warnings, -Werror and sanitizers for this target.
  set_property(TARGET bullet_static PROPERTY COMPILE_OPTIONS -O2 -g0 -w)
  target_include_directories(bullet_static SYSTEM PUBLIC "${TURFSTACK_BULLET_SOURCE}")
  set(BULLET_INCLUDE_DIRS "${TURFSTACK_BULLET_SOURCE}")
  set(BULLET_LIBRARIES bullet_static)
  message(STATUS "Bullet: built into the game from ${TURFSTACK_BULLET_SOURCE}")
else()
  message(STATUS "Bullet: Debian's shared libraries (no source in ${TURFSTACK_BULLET_SOURCE}; "
                 "scripts/install-bullet-source.sh unpacks it, for a quicker start)")
endif()
