#pragma once
// Tweens of UI elements, each bound to the element's object (destroying the
// object kills them; a tween whose element was destroyed on its own does
// nothing more).
//
//   tween::TextColor(popup, Color(1, 1, 1, 0), 0.6f);
//   tween::AnchoredPositionY(popupRect, popupRect.anchoredPosition.y + 80, 0.6f);

#include "engine/tween/tween.h"

namespace engine {

class Graphic;
class Text;
class Image;
class RectTransform;
class WorldLabel;

namespace tween {

TweenPtr GraphicColor(Graphic& g, const Color& end, float duration);
TweenPtr TextColor(Text& t, const Color& end, float duration);
TweenPtr ImageColor(Image& i, const Color& end, float duration);
// Only the alpha, keeping whatever colour it has.
TweenPtr Fade(Graphic& g, float endAlpha, float duration);
TweenPtr LabelColor(WorldLabel& l, const Color& end, float duration);

TweenPtr AnchoredPosition(RectTransform& rt, Vec2 end, float duration);
TweenPtr AnchoredPositionY(RectTransform& rt, float endY, float duration);
TweenPtr SizeDelta(RectTransform& rt, Vec2 end, float duration);

}  // namespace tween
}  // namespace engine
