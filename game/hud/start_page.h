#pragma once

#include "engine/scene/component.h"

namespace Kestrelbay::UI {

// Marks the start page; the match manager hides it when a match starts.
class StartPage : public engine::Component {};

// Marks the panel of territory percents; nothing reads it.
class CharactersAreaPercentView : public engine::Component {};

}  // namespace Kestrelbay::UI
