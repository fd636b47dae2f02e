// The run report on a world stepped by hand: the game's own announcements land on the timeline at the game time
// they came, the minutes split where they should (customers lost to their patience counted in the minute they
// gave up, another world's not at all), and the chart marks each unlock and hire and draws each minute's losses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/report.h"
#include "fixtures/temp_dir.h"
#include "fixtures/world_fixture.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "game/actors/customer.h"
#include "game/core/gameplay_events.h"

namespace {

namespace G = Tovaro::Gameplay;

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(RunReport, EventsAtTheirGameTimeMinutesAndMarks) {
  testing_support::WorldRig rig;
  fixtures::TempDir dir("report");
  std::string json, html;
  {
    app::RunReport report(rig.world, 9);
    auto step = [&](double seconds) {
      const double end = rig.world.clock().time + seconds - 1e-9;
      while (rig.world.clock().time < end) {
        rig.Frame();
        report.AfterStep();
      }
    };
    // Customers who give up, announced the way their waiting state does (the customer exists only for the call).
    auto lose = [](engine::World& w, int n) {
      for (int i = 0; i < n; ++i) {
        engine::SceneObject* o = w.CreateObject("Customer");
        Tovaro::Mechanics::Customer::onLostToPatience.Invoke(*o->AddComponent<Tovaro::Mechanics::Customer>());
        w.DestroyImmediate(o);
      }
    };
    testing_support::WorldRig elsewhere;
    step(30.0);
    G::UnlockNewItem unlock;
    G::UnlockNewItem::OnExecute.Invoke(unlock);
    lose(rig.world, 2);
    lose(elsewhere.world, 3);
    step(40.0);
    lose(rig.world, 1);
    G::WorkerUpgradeHire hire;
    hire.shopIndex = 1;
    G::WorkerUpgradeHire::OnExecute.Invoke(hire);
    G::WorkerUpgradeSpeed speed;
    G::WorkerUpgradeSpeed::OnExecute.Invoke(speed);
    step(10.0);
    std::string error;
    ASSERT_TRUE(report.Write(dir / "run.json", error)) << error;
  }
  // Gone with the report: announcements after it are nobody's.
  G::UnlockNewItem late;
  G::UnlockNewItem::OnExecute.Invoke(late);

  const nlohmann::json j = nlohmann::json::parse(fixtures::ReadBytes(dir / "run.json"));
  ASSERT_EQ(j["unlocks"].size(), 1u) << j.dump();
  EXPECT_NEAR(j["unlocks"][0]["time"].get<double>(), 30.0, 0.02);
  ASSERT_EQ(j["hires"].size(), 1u);
  EXPECT_EQ(j["hires"][0]["shop"], 1);
  EXPECT_NEAR(j["hires"][0]["time"].get<double>(), 70.0, 0.02);
  ASSERT_EQ(j["upgrades"].size(), 1u);
  EXPECT_EQ(j["upgrades"][0]["upgrade"], "worker speed");
  EXPECT_NEAR(j["gameSeconds"].get<double>(), 80.0, 0.02);
  // One whole minute and the twenty seconds after it.
  ASSERT_EQ(j["minutes"].size(), 2u) << j["minutes"].dump();
  EXPECT_EQ(j["minutes"][1]["minute"], 2);
  EXPECT_EQ(j["minutes"][0]["lostToPatience"], 2);
  EXPECT_EQ(j["minutes"][1]["lostToPatience"], 1) << "the part minute counts its own";
  EXPECT_GE(j["money"].size(), 80u);
  // Nobody was served, and a bare world has nothing for sale from its first sample on.
  EXPECT_TRUE(j["firstSale"].is_null()) << j["firstSale"].dump();
  EXPECT_NEAR(j["floorComplete"].get<double>(), 0.0, 0.05) << "from the first frame";

  html = fixtures::ReadBytes(dir / "run.json.html");
  EXPECT_EQ(Count(html, "stroke-dasharray"), 3u) << "the unlock, the hire and the upgrade are marked";
  EXPECT_NE(html.find("unlock item"), std::string::npos);
  EXPECT_EQ(Count(html, "<svg"), 2u) << "money over time, customers per minute";
  EXPECT_EQ(Count(html, "lost to patience</title>"), 2u) << "a bar for each minute with losses";
  EXPECT_NE(html.find("minute 1: 2 lost to patience"), std::string::npos);
}

}  // namespace
