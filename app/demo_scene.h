#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/options.h"

namespace engine {
class Engine;
}

namespace app {

// The renderer's demo (--demo): a corner of the arena near its ring of
// posts, the player's runner coming home with its trail and column of
// blocks, two rivals, piles of blocks, a title and a Jump button (Space
// jumps too). It runs for two seconds before the first picture so the
// trails have length.
//
// `addDrawing` adds the renderer after the UI; on a missing font or a
// failed renderer returns null with one line in `error`.
std::unique_ptr<engine::Engine> CreateDemo(const Options& opts, std::string& error,
                                           const std::function<bool(engine::Engine&, std::string&)>& addDrawing);

// Builds the demo's objects into the engine's scene.
void BuildDemoScene(engine::Engine& eng);

}  // namespace app
