/*
 * Builds UI objects out of scene objects and components. CreateImage and CreateText both go
 * through CreateElement, so what they make has a RectTransform before its graphic is added.
 */
#include "engine/ui/ui.h"

#include "engine/scene/scene.h"

namespace engine::ui {

GameObject& CreateCanvas(Scene& scene, std::string name) {
    GameObject& go = scene.CreateGameObject(std::move(name));
    go.AddComponent<Canvas>();
    go.AddComponent<RectTransform>();
    return go;
}

RectTransform& CreateElement(Transform& parent, std::string name) {
    // The child is created in the parent's own scene, so no scene needs passing.
    GameObject& go = parent.gameObject().scene().CreateGameObject(std::move(name), &parent);
    return go.AddComponent<RectTransform>();
}

Image& CreateImage(Transform& parent, std::string name, const Color& color, ImageShape shape) {
    RectTransform& rt = CreateElement(parent, std::move(name));
    Image& img = rt.gameObject().AddComponent<Image>();
    img.SetColor(color);
    img.shape = shape;
    return img;
}

Text& CreateText(Transform& parent, std::string name, std::string text, float fontSize, const Color& color) {
    RectTransform& rt = CreateElement(parent, std::move(name));
    Text& t = rt.gameObject().AddComponent<Text>();
    t.fontSize = fontSize;
    t.SetColor(color);
    t.SetText(std::move(text));
    // Comes last, since the size depends on the font size and string set above.
    t.FitSizeToText();
    return t;
}

}  // namespace engine::ui
