#pragma once
// The OpenGL functions the renderer calls. On the desktop libepoxy resolves them at run time (GL 3.3 core or
// GLES 3.0); in a browser emscripten's GLES 3.0 header maps them onto WebGL 2 directly.
#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
