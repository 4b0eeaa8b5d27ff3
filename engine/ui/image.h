#pragma once
// A tinted quad: a plain rectangle, a shape made in code (disc, rounded
// rectangle, arrow, dart), or an image of the game's own.
//
// Texture coordinates address images the usual GL way: u across the
// columns, v down the rows in the order they are stored (v = 0 is
// pixels[0..width)).

#include <memory>

#include "engine/ui/graphic.h"

namespace engine {

enum class ImageShape {
    Rectangle,         // a plain quad
    Disc,              // a filled ellipse touching the rect's edges (a disc when square)
    RoundedRectangle,  // corners of radius cornerRadius (local units)
    Arrow,             // a triangle pointing along the rect's +x: rotate by atan2(dy, dx)
    Dart,              // an arrowhead with a notched back, pointing along the rect's +y
};

// The alpha image a shape is drawn from, made once per process.
std::shared_ptr<const OverlayImage> ShapeImage(ImageShape shape);

class Image : public Graphic {
public:
    ImageShape shape = ImageShape::Rectangle;
    float cornerRadius = 12.f;
    // When set, drawn stretched over the rect instead of the shape (tinted
    // by the colour).
    std::shared_ptr<const OverlayImage> sprite;

    void Populate(OverlayDrawList& out, const UiLayout& layout) const override;
};

}  // namespace engine
