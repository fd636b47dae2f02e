/*
 * Assembles dialogs out of plain scene objects: Node makes a positioned rect, Paint and Write put
 * an image or a label on it, and the larger helpers combine these. A builder calls DialogFrame
 * first, hangs its content on the returned card, and calls Animate last. DialogFrame puts the
 * DialogTransition on the root and Animate adds the Animator to that same root, which matters
 * because the pose behaviour looks for the transition on the animator's own object.
 */
#include "game/ui/dialog_kit.h"

#include "engine/anim/animator.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "game/ui/animator_class.h"
#include "game/ui/dialog_animation.h"
#include "game/ui/dialog_templates.h"

namespace Nubra::UI::DialogKit {

using engine::Button;
using engine::Image;
using engine::Label;
using engine::SceneObject;
using engine::TextAlignment;
using engine::World;
using glm::vec2;
using glm::vec4;

// Both anchors get the same point, so sizeDelta is the rect's whole size and does not stretch with
// the parent; pos is the offset from that point.
SceneObject* Node(World& w, std::string name, SceneObject* parent, vec2 pos, vec2 size, vec2 anchor) {
  SceneObject* o = w.CreateObject(std::move(name), parent ? &parent->transform() : nullptr);
  auto* rt = o->AddComponent<engine::RectTransform>();
  rt->anchorMin = anchor;
  rt->anchorMax = anchor;
  rt->anchoredPosition = pos;
  rt->sizeDelta = size;
  return o;
}

Image* Paint(SceneObject* o, vec4 color, float radius, std::string sprite, bool catchesPresses) {
  auto* img = o->AddComponent<Image>();
  img->color = color;
  img->cornerRadius = radius;
  img->sprite = std::move(sprite);
  img->raycastTarget = catchesPresses;
  return img;
}

Label* Write(SceneObject* o, std::string text, float size, vec4 color, TextAlignment align) {
  auto* l = o->AddComponent<Label>();
  l->text = std::move(text);
  l->fontSize = size;
  l->color = color;
  l->alignment = align;
  return l;
}

ButtonParts BigButton(World& w, SceneObject* parent, std::string name, vec2 pos, vec2 size, Tint tint,
                      std::string caption, float captionSize, float radius, std::string sprite) {
  SceneObject* root = Node(w, std::move(name), parent, pos, size);
  // The lip has the face's size and is only shifted down, so just a strip kLipDepth high stays
  // visible under the face. It takes no presses; the face does.
  Paint(Node(w, "Lip", root, {0.0f, -kLipDepth}, size), tint.lip, radius, sprite);
  SceneObject* faceObj = Node(w, "Face", root, {0.0f, 0.0f}, size);
  Image* face = Paint(faceObj, tint.face, radius, sprite, true);
  // The shine is a rounded strip, so it is left out when a sprite gives the button its shape. For
  // a 460x150 button of radius 44 it is 407.2 wide and 51 high, centred 30 above the middle, and
  // its radius of 25.5 is half its height, which makes the ends round.
  if (sprite.empty())
    Paint(Node(w, "Shine", faceObj, {0.0f, size.y * 0.2f}, {size.x - 2.0f * radius * 0.6f, size.y * 0.34f}),
          Palette::kShine, size.y * 0.17f);
  Label* label = Write(Node(w, "Caption", faceObj, {0.0f, 2.0f}, size), std::move(caption), captionSize,
                       Palette::kWhite);
  auto* b = root->AddComponent<Button>();
  b->targetGraphic = face;
  return {root, b, face, label};
}

DialogParts DialogFrame(World& w, std::string name, vec2 cardSize, Tint ribbon, std::string title) {
  SceneObject* root = w.CreateObject(std::move(name));
  auto* canvas = root->AddComponent<engine::Canvas>();
  canvas->sortingLayerID = DialogLayers::kSortingLayerID;
  canvas->sortingLayerName = std::string(DialogLayers::kSortingLayerName);

  SceneObject* panel = Node(w, "Panel", root, {0.0f, -20.0f}, cardSize);
  Paint(Node(w, "Shadow", panel, {0.0f, -26.0f}, cardSize + vec2(34.0f)), Palette::kShadow, kCardRadius + 16.0f);
  // The rim is 10 larger than the card on each side and its radius grows by the same 10, to 66, so
  // the band keeps an even width around the corners.
  Paint(Node(w, "Rim", panel, {0.0f, 0.0f}, cardSize + vec2(2.0f * kRimWidth)), Palette::kRim,
        kCardRadius + kRimWidth);
  // The card takes presses, so a tap on it never reaches the underlay beneath.
  SceneObject* card = Node(w, "Card", panel, {0.0f, 0.0f}, cardSize);
  Paint(card, Palette::kCard, kCardRadius, "", true);

  // Anchored to the middle of the card's top edge: centred 6 below it and 150 high, the ribbon
  // rises 69 above the card and covers 81 of it.
  SceneObject* band = Node(w, "Ribbon", card, {0.0f, -6.0f}, {cardSize.x * 0.74f, kRibbonHeight}, {0.5f, 1.0f});
  Paint(Node(w, "Lip", band, {0.0f, -kLipDepth}, {cardSize.x * 0.74f, kRibbonHeight}), ribbon.lip, 48.0f);
  SceneObject* face = Node(w, "Face", band, {0.0f, 0.0f}, {cardSize.x * 0.74f, kRibbonHeight});
  Paint(face, ribbon.face, 48.0f);
  Paint(Node(w, "Shine", face, {0.0f, 34.0f}, {cardSize.x * 0.74f - 60.0f, 44.0f}), Palette::kShine, 22.0f);
  SceneObject* titleObj = Node(w, "Title", face, {0.0f, 4.0f}, {cardSize.x * 0.74f - 40.0f, kRibbonHeight});
  Write(titleObj, std::move(title), kTitleSize, Palette::kWhite);

  // The panel scales, not the root, so the canvas object keeps its own scale while the card, rim
  // and shadow shrink together.
  root->AddComponent<DialogTransition>()->panel = panel;
  return {root, card, titleObj};
}

void Animate(SceneObject* root) {
  auto* animator = root->AddComponent<engine::Animator>();
  // Graphics added to the tree after the hidden pose has captured its alphas would not fade with
  // the rest.
  animator->SetController(DialogAnimatorController());
  root->AddComponent<AnimatorClass>()->animator = animator;
}

ButtonParts CloseCornerButton(World& w, SceneObject* card) {
  ButtonParts x = BigButton(w, card, "CloseButton", {-18.0f, -18.0f}, {124.0f, 124.0f}, kRed, "X", 64.0f, 62.0f,
                            "circle");
  auto* rt = x.root->GetComponent<engine::RectTransform>();
  // BigButton anchors to the parent's centre; moving both anchors to the top-right corner makes
  // the -18 offsets count from there.
  rt->anchorMin = rt->anchorMax = {1.0f, 1.0f};
  return x;
}

SceneObject* Message(World& w, SceneObject* card, vec2 pos, vec2 size) {
  SceneObject* o = Node(w, "Message", card, pos, size);
  Write(o, "", kMessageSize, Palette::kText);
  return o;
}

}  // namespace Nubra::UI::DialogKit
