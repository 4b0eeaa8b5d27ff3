# The desktop game's heap: mimalloc (Debian's libmimalloc-dev) in place of the
# C library's malloc, for the game, its benchmarks and its tests. A match
# makes and frees many small objects (reward blocks, their colliders and
# tweens, territory outlines) and keeps them scattered over the heap as it
# goes on; mimalloc hands them out quicker and packs them closer. The library
# replaces malloc and operator new for the whole process by being linked in.
# Sanitizer builds keep the sanitizers' own allocator. Without the package
# the game builds and runs on the C library's allocator.
set(TURFSTACK_ALLOCATOR "")
if(NOT TURFSTACK_SANITIZE)
  find_package(mimalloc CONFIG QUIET)
  if(TARGET mimalloc)
    set(TURFSTACK_ALLOCATOR mimalloc)
    message(STATUS "Allocator: mimalloc ${mimalloc_VERSION}")
  else()
    message(STATUS "Allocator: the C library's (libmimalloc-dev not found)")
  endif()
endif()
