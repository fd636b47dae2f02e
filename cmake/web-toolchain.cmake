# The web flavour: Debian's emscripten (clang 14, its own libc++ and musl), the libraries that scripts/setup-web
# built into build/web-deps/prefix. scripts/build web passes this file as CMAKE_TOOLCHAIN_FILE.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Where scripts/setup-web installed the libraries; override with -DSHOPGAME_WEB_PREFIX=... for another place.
set(SHOPGAME_WEB_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/web-deps/prefix" CACHE PATH
  "the folder holding the libraries built for the web")
get_filename_component(SHOPGAME_WEB_PREFIX "${SHOPGAME_WEB_PREFIX}" ABSOLUTE)
list(APPEND CMAKE_FIND_ROOT_PATH "${SHOPGAME_WEB_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${SHOPGAME_WEB_PREFIX}")

# The engine reports faults by exception (data readers, storage): emscripten turns them off unless asked, at
# compile and at link time alike.
set(CMAKE_C_FLAGS_INIT "-fexceptions")
# Its libc++ has coroutines only as <experimental/coroutine> (engine/core/coroutine.h), which clang 14 warns about
# at every co_await; the warning says nothing about our code.
# Its libc++ (13) lacks std::bit_cast and from_chars for double: platform/web/libcxx13.h supplies them to every
# C++ source.
set(CMAKE_CXX_FLAGS_INIT
  "-fexceptions -Wno-deprecated-experimental-coroutine -include ${CMAKE_CURRENT_LIST_DIR}/../platform/web/libcxx13.h")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")
