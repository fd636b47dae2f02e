#pragma once
// What the browser page gives the game beyond SDL: saves in IndexedDB, the page's visibility, and the frame loop
// on requestAnimationFrame. Web flavour only. Everything here runs on the page's one thread; the callbacks run
// from the browser's event loop between two frames, never inside one.
#include <functional>
#include <string>

namespace platform::web {

// Mounts an IndexedDB-backed folder at `folder` (absolute, e.g. "/saves") and fills it from the database. The
// browser does this asynchronously: `ready` runs once, later, with an empty error or the browser's reason (the
// folder is then an empty in-memory one: the game runs but cannot keep its saves, and must say so).
void MountSaves(const std::string& folder, std::function<void(const std::string& error)> ready);

// Copies the mounted folder's files into IndexedDB. Asynchronous: `done` runs later with an empty error or the
// reason. A call while one is under way is folded into one more pass after it, so the last state always lands.
void FlushSaves(std::function<void(const std::string& error)> done = {});

// `changed(hidden)` runs on each change of the page's visibility (tab switched, phone locked, app backgrounded).
// A hidden page may be discarded by the browser without a further word: save on hidden.
void OnVisibilityChange(std::function<void(bool hidden)> changed);

// Runs `frame` at each animation frame of the browser until it returns false. Returns at once: the browser's
// event loop drives the frames from then on (main() must not destroy what `frame` uses).
void RunFrames(std::function<bool()> frame);

}  // namespace platform::web
