#pragma once
// The building blocks of the dialog templates, shared by every dialog's builder so that all dialogs have one look:
// a rounded cream card with a soft shadow and a rim, a coloured title ribbon across its top edge, dark text, big
// rounded buttons with a darker lip. Sizes are reference pixels of the portrait 1080x1920 canvas; colours RGBA 0..1.
#include <glm/glm.hpp>

#include <string>

#include "engine/ui/widgets.h"

namespace engine {
class SceneObject;
class World;
}  // namespace engine

namespace Nubra::UI::DialogKit {

namespace Palette {
constexpr glm::vec4 kUnderlay{0.04f, 0.05f, 0.12f, 0.62f};  // alpha: how much the scene behind is dimmed
constexpr glm::vec4 kShadow{0.0f, 0.0f, 0.0f, 0.28f};
constexpr glm::vec4 kCard{1.0f, 0.972f, 0.905f, 1.0f};
constexpr glm::vec4 kRim{0.93f, 0.76f, 0.50f, 1.0f};
constexpr glm::vec4 kRow{0.955f, 0.895f, 0.79f, 1.0f};
constexpr glm::vec4 kText{0.30f, 0.26f, 0.36f, 1.0f};
constexpr glm::vec4 kSubtle{0.62f, 0.56f, 0.52f, 1.0f};
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 kShine{1.0f, 1.0f, 1.0f, 0.22f};
constexpr glm::vec4 kTrack{0.83f, 0.77f, 0.70f, 1.0f};
constexpr glm::vec4 kOff{0.74f, 0.71f, 0.69f, 1.0f};
}  // namespace Palette

struct Tint {
  glm::vec4 face, lip;
};
constexpr Tint kGreen{{0.37f, 0.80f, 0.31f, 1.0f}, {0.20f, 0.55f, 0.17f, 1.0f}};
constexpr Tint kRed{{0.95f, 0.38f, 0.33f, 1.0f}, {0.68f, 0.19f, 0.17f, 1.0f}};
constexpr Tint kOrange{{1.0f, 0.60f, 0.18f, 1.0f}, {0.80f, 0.38f, 0.08f, 1.0f}};
constexpr Tint kBlue{{0.30f, 0.56f, 0.96f, 1.0f}, {0.16f, 0.34f, 0.72f, 1.0f}};
constexpr Tint kPurple{{0.62f, 0.40f, 0.92f, 1.0f}, {0.40f, 0.22f, 0.68f, 1.0f}};

constexpr float kCardRadius = 56.0f;    // corner radius of the card
constexpr float kRimWidth = 10.0f;      // rim around the card, each side
constexpr float kButtonRadius = 44.0f;  // corner radius of the big buttons
constexpr float kLipDepth = 12.0f;      // how far a button's darker lip shows below its face
constexpr float kRibbonHeight = 150.0f;
constexpr float kTitleSize = 84.0f;  // font sizes: line heights
constexpr float kMessageSize = 58.0f;
constexpr float kCaptionSize = 70.0f;
constexpr float kRowLabelSize = 56.0f;

// A UI node under `parent` (or a root when null), its rect anchored at `anchor` of the parent.
engine::SceneObject* Node(engine::World& w, std::string name, engine::SceneObject* parent, glm::vec2 pos,
                          glm::vec2 size, glm::vec2 anchor = {0.5f, 0.5f});
engine::Image* Paint(engine::SceneObject* o, glm::vec4 color, float radius, std::string sprite = "",
                     bool catchesPresses = false);
engine::Label* Write(engine::SceneObject* o, std::string text, float size, glm::vec4 color,
                     engine::TextAlignment align = engine::TextAlignment::Center);

struct ButtonParts {
  engine::SceneObject* root;
  engine::Button* button;
  engine::Image* face;
  engine::Label* caption;
};

// A big rounded button: a darker lip below a face with a soft shine, and a white caption.
ButtonParts BigButton(engine::World& w, engine::SceneObject* parent, std::string name, glm::vec2 pos, glm::vec2 size,
                      Tint tint, std::string caption, float captionSize = kCaptionSize, float radius = kButtonRadius,
                      std::string sprite = "");

struct DialogParts {
  engine::SceneObject* root;
  engine::SceneObject* card;
  engine::SceneObject* title;
};

// The root (its canvas on the dialog layer, the pose applier), and the scaled panel: shadow, rim, card, ribbon.
DialogParts DialogFrame(engine::World& w, std::string name, glm::vec2 cardSize, Tint ribbon, std::string title);

// Last step of every dialog builder: the animator starts in its hidden pose, which reads the finished tree.
void Animate(engine::SceneObject* root);

// A round red "X" button at the card's top-right corner.
ButtonParts CloseCornerButton(engine::World& w, engine::SceneObject* card);

// A message label on the card.
engine::SceneObject* Message(engine::World& w, engine::SceneObject* card, glm::vec2 pos, glm::vec2 size);

}  // namespace Nubra::UI::DialogKit
