#pragma once

namespace engine {
class Engine;
}

namespace app {

// What the window shows until the game scene exists: a corner of the arena
// near its ring of posts, a runner leaving its territory with its trail and
// column of blocks, a rival, a pile of blocks. Tap (or Space) to jump. The
// scene is run for two seconds before the first picture so the trail has
// length.
void BuildDemoScene(engine::Engine& eng);

}  // namespace app
