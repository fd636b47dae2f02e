// The shipped hint list turned into scene pieces and played through from the first stand to the shoe shop, the
// way a new player who only follows the hints would.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/physics/collider.h"
#include "game/tutorial/tutorial_scene.h"
#include "tutorial_fixture.h"

namespace tutorial_testing {
namespace {

using namespace Tovaro::Tutorial;

TEST_F(TutorialTest, FollowingTheShippedHintsLeadsToTheShoeShop) {
  engine::Templates::Register(std::string(kHintTemplate), [](engine::World& w) { return BuildHintTemplate(w); });
  engine::Templates::Register("Chain", [](engine::World& w) {
    engine::SceneObject* root = w.CreateObject("Chain");
    root->AddComponent<Nubra::Tutorial::TutorialChain>()->tutorialTemplate = std::string(kHintTemplate);
    return root;
  });
  const TutorialHints hints = LoadTutorialHints();
  Build({});
  creator->tutorialModels = MakeTutorialModels(world, hints);
  const std::vector<engine::SceneObject*> areas = MakeTutorialAreas(world, hints);
  ASSERT_EQ(areas.size(), hints.areas.size());
  engine::SceneObject* player = world.CreateObject("Player");
  player->SetLayer(kPlayerLayer);
  auto* body = player->AddComponent<engine::BoxCollider>();
  Start();

  for (size_t i = 0; i < hints.hints.size(); ++i) {
    const HintPlan& h = hints.hints[i];
    SCOPED_TRACE(h.id);
    // Money-gated hints wait for the money; the player earns exactly enough.
    if (h.id == kUnlockCashierWorkerHint) SetBalance(kCashierWorkerPrice);
    if (h.id == kUpgradeHint) SetBalance(kHirePrice);
    if (h.id == kUnlockShoeShopHint) SetBalance(kShoeShopPrice);
    RunFor(h.delay + 0.1f);
    ASSERT_EQ(ShowingIndex(), int(i));
    ASSERT_TRUE(manager->CurrentHintPoint().has_value());
    EXPECT_EQ(*manager->CurrentHintPoint(), h.point);
    std::string shown = Hint(int(i))->_point->_text->text;
    EXPECT_LE(shown.find('\n') == std::string::npos ? shown.size() : shown.find('\n'), 16u) << shown;
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    EXPECT_EQ(shown, h.text) << "the whole text, broken into lines";
    // Do what the hint asks: walk into its area, or (unlock zones, the money stack) have the game end it.
    engine::SceneObject* area = nullptr;
    for (size_t a = 0; a < hints.areas.size(); ++a)
      if (hints.areas[a].hint == h.id) area = areas[a];
    if (area) {
      for (engine::SceneObject* other : areas)  // passing through later areas early changes nothing
        if (other != area) other->GetComponent<TutorialArea>()->OnTriggerEnter(*body);
      EXPECT_EQ(Step(), int(i));
      area->GetComponent<TutorialArea>()->OnTriggerEnter(*body);
    } else {
      manager->EndTutorial();
    }
    EXPECT_EQ(Step(), int(i) + 1);
    Frame();
    EXPECT_EQ(CountLines(h.text + " is started"), 1u);
    EXPECT_EQ(CountLines(h.text + " is finished"), 1u);
  }
  RunFor(2.0f);
  EXPECT_EQ(ShowingIndex(), -1);
  EXPECT_FALSE(manager->CurrentHintPoint().has_value());
}

TEST_F(TutorialTest, HintObjectNamesThatAreMissingAreNamedAndLeftOut) {
  world.CreateObject("Barrier");
  TutorialHints hints;
  hints.hints.push_back({"a", "text", {1, 0, 1}, 0.0f, true, {"Barrier", "Nowhere"}, {}, ""});
  const auto models = MakeTutorialModels(world, hints);
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(models[0].ShowJustInThisTutorialObj.size(), 1u);
  EXPECT_TRUE(log.Contains("Tutorial hint \"a\": no scene object \"Nowhere\"", engine::LogLevel::Error));
  EXPECT_EQ(models[0].tutorialPoint->transform().position(), glm::vec3(1, 0, 1));
}

}  // namespace
}  // namespace tutorial_testing
