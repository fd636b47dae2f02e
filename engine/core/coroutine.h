#pragma once
// The coroutine library under one name, `engine::coro`, for every standard library the game is built with.
// libc++ up to 14 (the one of the web toolchain) has it only as <experimental/coroutine>, in std::experimental;
// clang 14 then needs the experimental traits to find promise types, which that header supplies. Code uses
// coro::coroutine_handle, coro::suspend_always and coro::suspend_never, never std:: names directly.
#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::coro {
using std::coroutine_handle;
using std::noop_coroutine;
using std::suspend_always;
using std::suspend_never;
}  // namespace engine::coro
#else
#include <experimental/coroutine>
namespace engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace engine::coro
#endif
