// The hint-chain library on its own: building the chain, showing and hiding one hint, the camera glance, and the
// listener lists; and the authored hint list with its reader.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "tutorial_fixture.h"
#include "game/tutorial/tutorial_hints.h"

namespace tutorial_testing {
namespace {

// Works on a chain made straight from the fixture's "Chain" template, with no manager or creator,
// so neither the saved step nor the money gates take part.
class ChainTest : public TutorialTest {
 protected:
  // Instantiate runs the registered "Chain" template, whose component names "Hint" as the template
  // for its hints; Fill then makes one hint per model. A second call in the same test replaces the
  // models kept from the first.
  Nubra::Tutorial::TutorialChain* MakeChain(std::vector<TutorialModel> models) {
    engine::SceneObject* o = engine::World::Current().Instantiate("Chain");
    auto* chain = o->GetComponent<Nubra::Tutorial::TutorialChain>();
    // The list moves into the member first, so Fill is handed models that live as long as the test
    // and not a parameter that dies on return.
    keep = std::move(models);
    return chain->Fill(keep);
  }
  // Each model gets its own point object in the world. The text and the delay keep their defaults,
  // because these tests call Show themselves.
  TutorialModel Model(const char* id, glm::vec3 at, bool camera = true) {
    TutorialModel m;
    m.Id = id;
    engine::SceneObject* p = world.CreateObject(std::string("P ") + id);
    p->transform().SetPosition(at);
    m.tutorialPoint = p;
    m.cameraMovement = camera;
    return m;
  }
  // The models last passed to Fill, held until the fixture goes or MakeChain runs again.
  std::vector<TutorialModel> keep;
};

// The middle model has no tutorialPoint. It still takes index 1, so "c" stays at index 2 and Count
// is 3; hint indices must match model indices, since the saved step is used as an index.
TEST_F(ChainTest, FillPlacesOneHiddenHintPerModelInOrder) {
  TutorialModel loose;
  loose.Id = "loose";
  auto* chain = MakeChain({Model("a", {1, 0, 2}), loose, Model("c", {5, 0, 6})});
  ASSERT_EQ(chain->Count(), 3u);
  EXPECT_EQ(chain->Current(0)->GetModel().Id, "a");
  EXPECT_EQ(chain->Current(0)->transform().position(), glm::vec3(1, 0, 2));
  EXPECT_EQ(chain->Current(1)->transform().position(), glm::vec3(0.0f)) << "no point: where the template puts it";
  EXPECT_EQ(chain->Current(2)->GetModel().Id, "c");
  // The template switches the marker off and Fill has to leave it off; only Show may turn it on.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(chain->Current(i)->_point->gameObject().activeSelf());
  // A hint without a point is never shown.
  chain->Current(1)->Show();
  EXPECT_FALSE(chain->Current(1)->_point->gameObject().activeSelf());
  EXPECT_FALSE(chain->Current(1)->IsShown());
  // Destroyed hints and indices outside the chain read as none.
  world.Destroy(&chain->Current(2)->gameObject());
  Frame();
  // Index 2 was filled a moment ago and is null because its hint was destroyed, while 3 is one
  // past the end and -1 lies before the start. Callers can therefore test the result for null
  // instead of checking the range first.
  EXPECT_EQ(chain->Current(2), nullptr);
  EXPECT_EQ(chain->Current(3), nullptr);
  EXPECT_EQ(chain->Current(-1), nullptr);
}

TEST_F(ChainTest, CameraGlanceAndHideRightAfterShow) {
  auto* chain = MakeChain({Model("a", {1, 0, 2}), Model("b", {3, 0, 2}, false)});
  Tutorial* a = chain->Current(0);
  // Half a second leaves room for the waits below to fall on either side of the switch-off.
  a->_timer = 0.5f;
  a->Show();
  EXPECT_TRUE(a->_cameraBlender->activeSelf());
  a->Hide();  // before _timer: the rig goes off at once
  EXPECT_FALSE(a->_cameraBlender->activeSelf());
  EXPECT_FALSE(a->_point->gameObject().activeSelf());
  // IsShown tells that the hint has been shown at some time, not that it is visible now;
  // visibility is read from the marker's active state.
  EXPECT_TRUE(a->IsShown()) << "shown stays set";
  // Shown again: the earlier pending switch-off is gone with the marker, so the rig stays the full _timer.
  RunFor(0.3f);
  // Counting from the first Show, its switch-off was due at 0.5 s and this one's is due at 0.8 s.
  // The check at 0.65 s lies between them, so a leftover from the first Show would already have
  // turned the rig off; the check at 0.85 s is past both.
  a->Show();
  RunFor(0.35f);
  EXPECT_TRUE(a->_cameraBlender->activeSelf());
  RunFor(0.2f);
  EXPECT_FALSE(a->_cameraBlender->activeSelf());

  // The glance swings from the player's view over to the marker rather than cutting to it.
  engine::SceneObject* mainCam = world.CreateObject("Main");
  mainCam->AddComponent<engine::Camera>();
  mainCam->transform().SetPosition({0, 20, -20});
  a->Show();
  auto* follow = a->_cameraBlender->GetComponentInChildren<engine::CameraFollow>(true);
  // No frame has run since Show, so Show itself must have put the rig camera at the player's
  // camera, and the rig camera is already the main one.
  EXPECT_EQ(follow->transform().position(), glm::vec3(0, 20, -20));
  EXPECT_EQ(engine::Camera::Main(world), follow->gameObject().GetComponent<engine::Camera>());
  // The swing ends at the marker plus the follow offset, so the distance to this position measures
  // how much of the swing is left.
  const glm::vec3 goal = a->_point->transform().position() + follow->offset;
  Frames(2);
  const float early = glm::length(follow->transform().position() - goal);
  EXPECT_GT(early, 1.0f) << "cut, not swung";
  RunFor(0.4f);
  // The limit is relative to the earlier distance, which keeps the test free of the exact speed of
  // the swing. The 0.4 s wait is shorter than _timer, so that the rig is still on while it is
  // measured.
  EXPECT_LT(glm::length(follow->transform().position() - goal), early * 0.5f);
  a->Hide();
  EXPECT_EQ(engine::Camera::Main(world), mainCam->GetComponent<engine::Camera>()) << "the player's view is back";

  Tutorial* b = chain->Current(1);
  b->Show();
  EXPECT_FALSE(b->_cameraBlender->activeSelf()) << "cameraMovement off";
  EXPECT_TRUE(b->_point->gameObject().activeSelf());
}

// Counts calls over two rounds of Show and Hide, then removes the finish listener by its token and
// runs a third.
TEST_F(ChainTest, ListenersOnlyGrowAndAListenerAddedTwiceRunsTwice) {
  auto* chain = MakeChain({Model("a", {1, 0, 2})});
  Tutorial* a = chain->Current(0);
  int starts = 0, finishes = 0;
  auto onStart = [&starts] { ++starts; };
  a->SubscribeOnStart(onStart);
  a->SubscribeOnStart(onStart);
  engine::EventToken f = a->SubscribeOnFinish([&finishes] { ++finishes; });
  a->Show();
  a->Hide();
  a->Show();
  a->Hide();
  // Two Shows times two entries of the same listener give 4, and two Hides times one entry give 2.
  // Hide must not empty the lists, or the second round would add nothing.
  EXPECT_EQ(starts, 4);
  EXPECT_EQ(finishes, 2);
  a->UnsubscribeOnFinish(f);
  a->Show();
  a->Hide();
  EXPECT_EQ(finishes, 2);
}

// ---- the authored hint list ----

// The marker's text breaks at spaces into short lines, never inside a word, and keeps every word.
TEST(TutorialPointText, BreaksAtSpacesIntoLinesOfAtMostTheLimit) {
  // The limit counts the spaces inside a line but not the line break. At 10, "boxes at" has 8
  // characters and adding " the" would make 12, so "the" starts the next line. Runs of spaces
  // shrink to one, and those at either end vanish.
  const struct {
    const char* in;
    int max;
    const char* out;
  } cases[] = {
      {"Stand here to build your first stand", 18, "Stand here to\nbuild your first\nstand"},  // 19 is too long
      {"Stand here to build your first stand", 19, "Stand here to build\nyour first stand"},
      {"Hire a cashier", 18, "Hire a cashier"},                                              // fits: one line
      {"Pick up boxes at the shelf", 10, "Pick up\nboxes at\nthe shelf"},
      {"a supercalifragilistic word", 10, "a\nsupercalifragilistic\nword"},  // a long word stays whole
      {"  spaces   between  ", 40, "spaces between"},
      {"", 18, ""},
      {"Stand here to build your first stand", 0, "Stand here to build your first stand"},  // 0: no breaks
  };
  for (const auto& c : cases)
    EXPECT_EQ(Nubra::Tutorial::TutorialPoint::Wrap(c.in, c.max), c.out) << c.in << " at " << c.max;
}

// The three ids looked up here are the ones the flow opens by balance; renaming one in the data
// would leave its gate without a hint.
TEST(TutorialHints, TheShippedListFitsTheFlow) {
  const Tovaro::Tutorial::TutorialHints h = Tovaro::Tutorial::LoadTutorialHints();
  // An assertion that stops the test, because back() below must not be called on an empty list.
  ASSERT_GE(h.hints.size(), 3u);
  std::set<std::string> ids;
  for (const auto& hint : h.hints) ids.insert(hint.id);
  for (std::string_view gated : {"unlock_cashier_worker", "upgrade", "unlock_shoe_shop"})
    EXPECT_TRUE(ids.count(std::string(gated))) << gated;
  EXPECT_EQ(h.hints.back().id, "unlock_shoe_shop") << "the shoe shop is the tutorial's goal";
  EXPECT_EQ(h.areas.size(), 4u) << "shelf, stand, counter and the upgrade area";
}

// The expected texts follow one pattern: file, place, field, reason. The place is a zero-based
// index followed by the entry's id or name, so the second of two hints called "a" reads hints[1]
// "a".
TEST(TutorialHints, MalformedEntriesNameFilePlaceAndField) {
  struct Case {
    const char* name;
    const char* json;
    const char* message;
  };
  // The cases with a hint build on the smallest entry the last check of this test accepts, which
  // has id, text and point.
  const Case cases[] = {
      {"no hints", R"({"hints": []})", "t.json: top level: field \"hints\": expected at least one hint"},
      {"unknown key", R"({"hints": [{"id": "a", "text": "x", "point": [0,0,0], "dealy": 1}]})",
       "t.json: hints[0] \"a\": field \"dealy\": unknown field (a typo?)"},
      {"negative delay", R"({"hints": [{"id": "a", "text": "x", "point": [0,0,0], "delay": -1}]})",
       "t.json: hints[0] \"a\": field \"delay\": expected a number in 0..30, got -1"},
      {"short point", R"({"hints": [{"id": "a", "text": "x", "point": [0,0]}]})",
       "t.json: hints[0] \"a\": field \"point\": expected [x, y, z] (3 numbers), got [0,0]"},
      {"duplicate id", R"({"hints": [{"id": "a", "text": "x", "point": [0,0,0]}, {"id": "a", "text": "y", "point": [0,0,0]}]})",
       "t.json: hints[1] \"a\": field \"id\": \"a\" is used by an earlier hint"},
      {"long text", R"({"hints": [{"id": "a", "text": "a text far too long to fit over any marker on a phone", "point": [0,0,0]}]})",
       "t.json: hints[0] \"a\": field \"text\": expected at most 48 characters"},
      {"item not a name", R"({"hints": [{"id": "a", "text": "x", "point": [0,0,0], "item": 7}]})",
       "t.json: hints[0] \"a\": field \"item\": expected a non-empty text, got 7"},
      {"area for no hint", R"({"hints": [{"id": "a", "text": "x", "point": [0,0,0]}],
          "areas": [{"name": "A", "hint": "b", "center": [0,0], "size": [1,1]}]})",
       "t.json: areas[0] \"A\": field \"hint\": no hint has the id \"b\""},
      {"tiny area", R"({"hints": [{"id": "a", "text": "x", "point": [0,0,0]}],
          "areas": [{"name": "A", "hint": "a", "center": [0,0], "size": [0.1,1]}]})",
       "t.json: areas[0] \"A\": field \"size\": each number must be in 0.5..20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Reaching the next line means that bad input was accepted. The JSON text is parsed inside
      // the try as well, but a syntax error in a case throws the JSON library's own exception,
      // which the handler below does not catch, so it fails the test instead of passing as a data
      // error.
      Tovaro::Tutorial::ParseTutorialHints(nlohmann::json::parse(c.json), "t.json");
      ADD_FAILURE() << "accepted";
    } catch (const engine::DataError& e) {
      // Only a part of the message has to match, so text before or after it may change freely.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Notes are allowed anywhere.
  EXPECT_NO_THROW(Tovaro::Tutorial::ParseTutorialHints(
      nlohmann::json::parse(R"({"_n": 1, "hints": [{"_why": "x", "id": "a", "text": "x", "point": [0,0,0]}]})"),
      "t.json"));
}

}  // namespace
}  // namespace tutorial_testing
