/*
 * Builds the people, money and counter of a shop in code, along with the navigation floor they
 * walk on and the money display. RegisterShopActorTemplates and FillActorFactories must both run
 * before a counter is built, because the counter measures the token and customer templates and
 * copies the token organizer. The MarketModel is the shared state: the factories, that organizer
 * and the feedback manager are stored there. BuildCashier makes, places and initializes a counter
 * in one go, while a counter made from RegisterCashierTemplate's template still needs placing and
 * initializing.
 */
#include "level/shop_actors.h"

#include <cmath>
#include <exception>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_crowd.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/actors/customer_states.h"
#include "game/core/factories.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/core/strings.h"
#include "game/economy/configuration.h"
#include "game/economy/economy.h"
#include "game/mechanics/organizers.h"
#include "game/presentation/animation_controller.h"
#include "game/presentation/feedback.h"
#include "game/presentation/progress.h"
#include "game/progression/level_tables.h"
#include "game/ui/main_panel.h"
#include "level/effects_wiring.h"
#include "level/look.h"
#include "level/templates.h"
#include "level/toy_shop.h"

namespace level {

using engine::MeshId;
using namespace look;
namespace M = Tovaro::Mechanics;

namespace {

constexpr float kCustomerRadius = 0.3f;   // footprint, scene units
constexpr float kCustomerHeight = 1.6f;
constexpr float kEmojiHeight = 2.25f;      // the exit face above the feet
constexpr float kBubbleHeight = 2.3f;      // the wanted-goods bubble above the feet
// The left hand mirrors this in x, at -0.32 with the same height and depth.
constexpr glm::vec3 kBagAnchor{0.32f, 0.55f, 0.18f};  // in the customer's frame: by its right hand

engine::SceneObject* Child(engine::World& w, const char* name, engine::Transform& parent, glm::vec3 local = {}) {
  engine::SceneObject* o = w.CreateObject(name, &parent);
  o->transform().SetLocalPosition(local);
  return o;
}

// ---- customers ----

// The states the character renderer reads: names with "walk" bounce, with "idle" breathe. "State" carries the
// AnimationType value.
std::shared_ptr<const engine::AnimatorController> CustomerAnimator() {
  // Built on the first call and then shared by all customers; it is handed out as const because a
  // change would reach every one of them.
  static const std::shared_ptr<const engine::AnimatorController> c = [] {
    auto a = std::make_shared<engine::AnimatorController>("Customer");
    a->AddInt("State", 0);
    a->AddFloat("Speed", 1.0f);
    // The order is a contract: a name's index is the number that "State" is compared with, so
    // State 3 plays "WalkWithBag". Inserting or reordering names shifts the values after that
    // point. The loop's count of 5 must follow the list too.
    const char* names[] = {"Idle", "Walk", "CollectIdle", "WalkWithBag", "ExitWalk"};
    for (int i = 0; i < 5; ++i) {
      engine::AnimatorState& state = a->AddState(names[i], i == 0 || i == 2 ? 2.0f : 0.7f);
      state.speedParameter = "Speed";
      if (i != 0 && i != 2) AddFootstep(state);  // the three walking states
      // Starting from any state lets a customer go straight from one animation to another by
      // setting "State" alone, with no pairwise transitions to maintain.
      a->AddAnyStateTransition(names[i]).When("State", engine::ConditionMode::Equals, float(i));
    }
    return std::shared_ptr<const engine::AnimatorController>(a);
  }();
  return c;
}

// Makes one complete customer: body and navigation on the root, then children for goods, bags,
// face, bubble and payment mark. The references between the parts are filled in at the end, so a
// new part needs both its object here and its field there. The three customer templates differ
// only in name and shirt.
engine::SceneObject* BuildCustomer(engine::World& w, std::string_view name, glm::vec4 shirt) {
  engine::SceneObject* root = w.CreateObject(std::string(name));
  root->AddComponent<engine::MeshRenderer>(MeshId::Character, shirt)->castsBlobShadow = true;
  // A driven body with a trigger footprint: zones see the customer, and it never shoves the player.
  root->AddComponent<engine::Rigidbody>(engine::BodyKind::Driven);
  auto* foot = root->AddComponent<engine::CircleCollider>();
  foot->isTrigger = true;
  foot->radius = kCustomerRadius;
  foot->height = kCustomerHeight;
  auto* agent = root->AddComponent<engine::NavAgent>();
  // The same radius and height as the trigger footprint, so that the space a customer walks
  // through and the space zones detect agree.
  agent->radius = kCustomerRadius;
  agent->height = kCustomerHeight;
  agent->stoppingDistance = 0.05f;
  root->AddComponent<engine::Animator>()->SetController(CustomerAnimator());
  auto* animation = root->AddComponent<AnimationController>();

  // Goods taken from a stand are switched off on arrival and turned into bags within frames: one column is enough.
  engine::SceneObject* goodsObj = Child(w, "Goods", root->transform(), {0.0f, 0.6f, 0.3f});
  auto* goods = goodsObj->AddComponent<M::ToyHolder>();
  goods->standType = Tovaro::Mechanics::StandType::StraightXMode;
  // Both organizers are set to the carried stack, so the goods keep a single column whichever of
  // the two modes is in force.
  goods->_toyHolderModel.organizerXMode = CarriedStackOrganizer();
  goods->_toyHolderModel.organizerZMode = CarriedStackOrganizer();
  // Pushing is off from the start, and nothing in this builder turns it on.
  goods->SetCanPush(false);

  engine::SceneObject* bagsObj = Child(w, "Bags", root->transform());
  auto* bags = bagsObj->AddComponent<M::BagHolder>();
  bags->_bagHolderModel.firstItemPosition = Child(w, "RightHand", bagsObj->transform(), kBagAnchor);
  bags->_bagHolderModel.secendItemPosition =
      Child(w, "LeftHand", bagsObj->transform(), {-kBagAnchor.x, kBagAnchor.y, kBagAnchor.z});

  // An empty anchor: it only marks where the exit face goes and draws nothing itself.
  engine::SceneObject* emoji = Child(w, "EmojiPos", root->transform(), {0.0f, kEmojiHeight, 0.0f});

  // The wanted-goods bubble: a white disc with the goods in it, turned to the camera.
  engine::SceneObject* bubbleObj = Child(w, "WantBubble", root->transform(), {0.0f, kBubbleHeight, 0.0f});
  auto* bubble = bubbleObj->AddComponent<M::Item>();
  engine::SceneObject* disc = Piece(w, "Disc", MeshId::Cylinder, {0.0f, 0.0f, 0.0f}, {0.62f, 0.04f, 0.62f},
                                    {1.0f, 1.0f, 1.0f, 1.0f}, &bubbleObj->transform());
  // A cylinder's flat faces point up and down; the quarter turn about x stands the disc upright,
  // so that a round face shows instead of its 0.04 edge.
  disc->transform().SetLocalEulerAngles({90.0f, 0.0f, 0.0f});
  // Moved 0.06 along z so that the goods stand out in front of the disc's middle plane, and
  // lowered by 0.17 to sit centred in the circle.
  engine::SceneObject* pic =
      Piece(w, "Picture", MeshId::Toy, {0.0f, -0.17f, 0.06f}, glm::vec3(0.75f), kToyFur, &bubbleObj->transform());
  pic->transform().SetLocalEulerAngles({0.0f, 180.0f, 0.0f});
  bubble->offset = glm::vec3(0.0f);

  // The payment bar over the head.
  engine::SceneObject* barObj = Child(w, "PayBar", root->transform(), {0.0f, 1.95f, 0.0f});
  auto* bar = barObj->AddComponent<engine::WorldLabel>();
  bar->text = "$";
  bar->fontSize = 0.5f;
  bar->color = {0.2f, 0.8f, 0.3f, 1.0f};
  auto* progress = barObj->AddComponent<Progress>();
  // The fill is kept for the logic (the "$" over the head shows while the payment runs).
  progress->progressImg = barObj->AddComponent<engine::Image>();

  // The customer and its state machine refer to each other, so both components are added before
  // either field is set.
  auto* customer = root->AddComponent<M::Customer>();
  auto* machine = root->AddComponent<M::CustomerStateMachine>();
  customer->stateMachine = machine;
  customer->toyHolder = goods;
  customer->bagHolder = bags;
  customer->_agent = agent;
  customer->_animationController = animation;
  customer->progress = progress;
  customer->emojiPos = emoji;
  customer->item = bubble;
  machine->customer = customer;
  return root;
}

engine::SceneObject* BuildBag(engine::World& w) {
  engine::SceneObject* root = w.CreateObject(std::string(kBagTemplate));
  root->AddComponent<engine::MeshRenderer>(MeshId::Bag, glm::vec4{0.95f, 0.55f, 0.35f, 1.0f});
  root->AddComponent<M::BagInstance>();
  return root;
}

// The value every token carries: 50 of "moneycurrency", or nothing when the catalogue cannot be read (logged once
// per template build: such a token pays nothing).
std::shared_ptr<Nubra::Economy::Model::CurrencyExchangeItem> TokenValue() {
  try {
    // Two failures end the same way: an exception from loading is caught below, and a catalogue
    // that loads but lacks the currency comes back null here. Each is logged and gives a null
    // value instead of stopping the build.
    auto def = Nubra::Economy::Configuration::Load().GetCurrency(STRINGS::MONEY_CURRENCY);
    if (!def) {
      engine::Log::Error("MoneyToken: the catalogue has no currency \"moneycurrency\": tokens are worth nothing");
      return nullptr;
    }
    return Nubra::Economy::Economy::CreateCurrencyInstance(def, kTokenValue);
  } catch (const std::exception& e) {
    engine::Log::Error("MoneyToken: {}", e.what());
    return nullptr;
  }
}

engine::SceneObject* BuildToken(engine::World& w) {
  engine::SceneObject* root = w.CreateObject(std::string(kMoneyTokenTemplate));
  auto* r = root->AddComponent<engine::MeshRenderer>(MeshId::Money);
  auto* token = root->AddComponent<M::TokenInstance>();
  token->_renderer = r;
  // May be null after a catalogue failure; the token is still built and drawn, so code that reads
  // its currency has to allow for that.
  token->currency = TokenValue();
  return root;
}

engine::SceneObject* BuildFace(engine::World& w, std::string_view name, glm::vec4 color, const char* mouth) {
  engine::SceneObject* root = w.CreateObject(std::string(name));
  auto* text = root->AddComponent<engine::WorldLabel>();
  text->text = mouth;
  text->fontSize = 0.7f;
  text->color = color;
  // The face floats up a little while the customer walks out.
  return root;
}

engine::SceneObject* BuildCollectFeedback(engine::World& w) {
  engine::SceneObject* root = w.CreateObject(std::string(kCollectFeedbackTemplate));
  auto* rect = root->AddComponent<engine::RectTransform>();
  // Anchored to the centre of its parent and raised by 180, so its place does not depend on the
  // screen's size.
  rect->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
  rect->anchoredPosition = {0.0f, 180.0f};
  rect->sizeDelta = {600.0f, 140.0f};
  auto* label = root->AddComponent<engine::Label>();
  label->fontSize = 110.0f;
  label->color = {1.0f, 0.85f, 0.2f, 1.0f};
  auto* f = root->AddComponent<M::TokenCollectFeedback>();
  // Label, text object and rectangle all belong to the root, so moving or hiding the text moves or
  // hides the whole feedback.
  f->_tokenText = label;
  f->_tokenTextObj = root;
  f->_rectTransform = rect;
  f->finalPosition = 260.0f;
  return root;
}

// Writes the template name into whichever of the four fields the factory type has, decided at
// compile time. A type with none of them still compiles and comes back without a name, so a
// factory with a differently named field needs its own line here.
template <class F>
std::shared_ptr<F> MakeFactory(std::string_view name) {
  auto f = std::make_shared<F>();
  if constexpr (requires { f->customer; }) f->customer = std::string(name);
  if constexpr (requires { f->bag; }) f->bag = std::string(name);
  if constexpr (requires { f->token; }) f->token = std::string(name);
  if constexpr (requires { f->emoji; }) f->emoji = std::string(name);
  return f;
}

engine::SceneObject* Placed(engine::World& w, const char* name, glm::vec2 floor, engine::Transform* parent = nullptr) {
  engine::SceneObject* o = w.CreateObject(name, parent);
  // This sets the world position after parenting, so `floor` is a world point and not an offset
  // from the parent. The two agree only while the parent sits unturned and unscaled at the origin,
  // as the counter's root does during its build.
  o->transform().SetPosition(OnFloor(floor));
  return o;
}

// Makes a floor zone whose trigger and visible marking share one size, so the patch the player
// sees is the patch that reacts. The zone's own component is added last, when both are already in
// place.
template <class Z>
Z* BoxZone(engine::World& w, const char* name, glm::vec2 at, glm::vec2 size, engine::Transform* parent,
           glm::vec4 fill = kZoneFill) {
  engine::SceneObject* o = Placed(w, name, at, parent);
  auto* box = o->AddComponent<engine::BoxCollider>();
  box->isTrigger = true;
  box->size = {size.x, 2.0f, size.y};
  RectPatch(w, o->transform(), size, fill);
  return o->AddComponent<Z>();
}

}  // namespace

void RegisterShopActorTemplates() {
  // One shirt for each name in kCustomerTemplates: the loop below runs over the names and uses the
  // same index here, so a fourth name needs a fourth colour.
  const glm::vec4 shirts[3] = {{0.92f, 0.30f, 0.30f, 1.0f}, {0.30f, 0.78f, 0.42f, 1.0f}, {0.62f, 0.40f, 0.90f, 1.0f}};
  for (size_t i = 0; i < kCustomerTemplates.size(); ++i) {
    const std::string_view name = kCustomerTemplates[i];
    const glm::vec4 shirt = shirts[i];
    // The name is captured as a view, so its text must live as long as the registration; the
    // template name constants do.
    engine::Templates::Register(std::string(name), [name, shirt](engine::World& w) {
      return BuildCustomer(w, name, shirt);
    });
  }
  engine::Templates::Register(std::string(kBagTemplate), BuildBag);
  engine::Templates::Register(std::string(kMoneyTokenTemplate), BuildToken);
  engine::Templates::Register(std::string(kHappyFaceTemplate), [](engine::World& w) {
    return BuildFace(w, kHappyFaceTemplate, {1.0f, 0.8f, 0.1f, 1.0f}, ":)");
  });
  engine::Templates::Register(std::string(kSadFaceTemplate), [](engine::World& w) {
    return BuildFace(w, kSadFaceTemplate, {0.35f, 0.55f, 1.0f, 1.0f}, ":(");
  });
  engine::Templates::Register(std::string(kCollectFeedbackTemplate), BuildCollectFeedback);
}

void FillActorFactories() {
  using namespace Tovaro::Factory;
  // The model is dereferenced without a check, so it has to exist in the Simulation before this
  // runs.
  auto& m = *Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  // Emptied first, so that a second call replaces the customer factories instead of doubling them;
  // the other fields are simply overwritten.
  m.customerFactory.clear();
  for (std::string_view name : kCustomerTemplates) m.customerFactory.push_back(MakeFactory<CustomerFactory>(name));
  m.bagFactory = MakeFactory<BagFactory>(kBagTemplate);
  m.tokenFactory = MakeFactory<TokenFactory>(kMoneyTokenTemplate);
  m.happyEmojiFactory = {MakeFactory<EmojiFactory>(kHappyFaceTemplate)};
  m.sadEmojiFactory = {MakeFactory<EmojiFactory>(kSadFaceTemplate)};
  // The money stack: 3 x 2 tokens per layer, stacked up.
  auto tokens = std::make_shared<Tovaro::Utility::TokenOrganizer>();
  tokens->_col = 3;
  tokens->_row = 2;
  tokens->_page = 40;
  tokens->_offset = {0.04f, 0.0f, 0.06f};
  // Shared by every counter: the token pass uses this very object, while each money stack works on
  // a copy with its own columns and rows. Changing it later affects the passes but not stacks
  // already built.
  m.tokenGridOrganizer = tokens;
}

// ---- navigation ----

void BuildNavigation(engine::World& w, std::span<const ToyShopLayout* const> shops) {
  engine::NavCrowd* crowd = engine::NavCrowd::Of(w);
  if (!crowd) {
    engine::Log::Error("BuildNavigation: the world has no navigation; customers cannot walk");
    return;
  }
  engine::NavMesh& mesh = crowd->mesh();
  // The mesh is described afresh on each call, so all shops must be passed every time: one that is
  // left out loses its floor and obstacles.
  mesh.ClearFloors();
  mesh.ClearObstacles();
  for (size_t i = 0; i < shops.size(); ++i) {
    const ToyShopLayout& L = *shops[i];
    mesh.AddFloor({L.shopFloor.min, L.shopFloor.max, 0.0f});
    // Only the first shop's file holds the street; a later shop's street is just the default
    // rectangle and must not be added.
    if (i == 0) mesh.AddFloor({L.street.min, L.street.max, 0.0f});
    // The barrier's footprint becomes floor, which bridges the wall opening between the shop and
    // the rest. With centre (10, 4) and size 0.4 by 3 it runs from (9.8, 2.5) to (10.2, 5.5). The
    // barrier is not added as an obstacle, so the mesh is the same before and after the shop is
    // bought.
    if (L.hasBarrier) {
      const glm::vec2 c{L.barrier.center.x, L.barrier.center.z}, half{L.barrier.size.x * 0.5f, L.barrier.size.z * 0.5f};
      mesh.AddFloor({c - half, c + half, 0.0f});
    }
  }
  // Footprints use x and z only, so a wall blocks walking whatever its height. A shelf is widened
  // by 2.2 about its centre: a body 3 wide blocks 5.2, which is 1.1 past each end, so the
  // generator is covered on either side.
  for (const ToyShopLayout* shop : shops) {
    const ToyShopLayout& L = *shop;
    for (const WallPlan& s : L.walls)
      mesh.AddObstacle(engine::NavFootprint::Box({s.center.x, s.center.z}, {s.size.x, s.size.z}));
    // Each shelf with the generator beside it (the machine sits past the shelf's end, 0.8 wide).
    for (const ShelfPlan& sh : L.shelves)
      mesh.AddObstacle(engine::NavFootprint::Box(sh.position, {sh.size.x + 2.2f, sh.size.z}, sh.rotationY));
    // Every stand place in the layout is blocked, including those an unlock zone sells later, so
    // customers already walk round the spot and buying the stand needs no rebuild. The counter
    // below is treated the same way.
    for (const StandPlan& s : L.stands) {
      switch (s.shape) {
        case Tovaro::Mechanics::StandType::Circle:
          mesh.AddObstacle(engine::NavFootprint::Circle(s.position, kCircleTableRadius));
          break;
        // Two boxes with swapped extents overlap in the middle, which keeps the corners between
        // the arms walkable; one enclosing box would close them.
        case Tovaro::Mechanics::StandType::Cross:
          mesh.AddObstacle(engine::NavFootprint::Box(s.position, {kCrossArmLength, kCrossArmWidth}, s.rotationY));
          mesh.AddObstacle(engine::NavFootprint::Box(s.position, {kCrossArmWidth, kCrossArmLength}, s.rotationY));
          break;
        case Tovaro::Mechanics::StandType::StraightXMode:
          mesh.AddObstacle(engine::NavFootprint::Box(s.position, {kStraightLength, kStraightWidth}, s.rotationY));
          break;
        // The same table as StraightXMode with length and width swapped, so at rotation 0 its long
        // side runs along z.
        case Tovaro::Mechanics::StandType::StraightZMode:
          mesh.AddObstacle(engine::NavFootprint::Box(s.position, {kStraightWidth, kStraightLength}, s.rotationY));
          break;
      }
    }
    if (L.hasCashier)
      mesh.AddObstacle(engine::NavFootprint::Box(L.cashier.position, {L.cashier.size.x, L.cashier.size.z}));
  }
  // A failed build is only logged; the function returns nothing, so the caller cannot tell.
  if (!crowd->Refresh()) engine::Log::Error("BuildNavigation: the navmesh could not be built");
}

// ---- the counter ----

M::Cashier* BuildCashierCounter(engine::World& w, const CashierPlan& plan) {
  // Built at the origin, so that whoever places it moves the whole counter with its zones, line and stack.
  CashierPlan c = plan;
  // With the position zeroed, the sums of position and offset below are plain offsets from the
  // root. A pay zone offset of (-1.4, 0) is built at (-1.4, 0), and moving the root to (5, 3)
  // carries it to (3.6, 3).
  c.position = glm::vec2(0.0f);
  engine::SceneObject* root = Placed(w, c.name.c_str(), c.position);
  // The counter's body and a till on it.
  engine::SceneObject* body = Piece(w, "Counter", MeshId::RoundedBox, {0.0f, c.size.y * 0.5f, 0.0f}, c.size,
                                    kShelfWood, &root->transform(), true);
  Lift(body);
  // The body is already scaled to c.size, so a unit box covers it exactly. Passing c.size here
  // would apply the scale twice: a depth of 2.2 would become 4.84.
  body->AddComponent<engine::BoxCollider>()->size = glm::vec3(1.0f);
  // Raised by half its own height of 0.3, so it rests on the counter: with a top at 0.9 the till
  // spans 0.9 to 1.2.
  Piece(w, "Till", MeshId::RoundedBox, {0.0f, c.size.y + 0.15f, 0.0f}, {0.45f, 0.3f, 0.4f}, kMachine,
        &root->transform(), true);

  // Added early, but its references are filled in only near the end, so nothing in between may
  // rely on them.
  auto* cashier = root->AddComponent<M::Cashier>();
  // The tray on the counter: the customers' bags, hidden, until the counter turns them into money.
  engine::SceneObject* trayObj = Child(w, "Tray", root->transform(), {0.0f, c.size.y, 0.0f});
  auto* tray = trayObj->AddComponent<M::BagHolder>();
  // Without a limit, the number of bags waiting to be converted cannot fill the tray.
  tray->_isUnlimitCapacity = true;
  // The counter's own token stack: each new token passes through it on its way to the money stack.
  engine::SceneObject* passObj = Child(w, "TokenPass", root->transform(), {0.0f, c.size.y, 0.0f});
  auto* pass = passObj->AddComponent<M::TokenHolder>();
  pass->_tokenHolderModel.organizer = Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>()->tokenGridOrganizer;

  auto* pay = BoxZone<M::BagHolderReceiveZone>(w, "PayZone", c.position + c.payZoneOffset, c.payZoneSize,
                                               &root->transform());
  auto* presence = BoxZone<M::CashierZone>(w, "CashierZone", c.position + c.cashierZoneOffset, c.cashierZoneSize,
                                           &root->transform(), {0.3f, 0.8f, 1.0f, 0.35f});

  // The money stack and the volume that collects it.
  engine::SceneObject* stackObj = Placed(w, "MoneyStack", c.position + c.moneyStackOffset, &root->transform());
  auto* stack = stackObj->AddComponent<M::TokenHolder>();
  const auto& organizer = Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>()->tokenGridOrganizer;
  // A copy, because the columns and rows set next belong to this counter alone; writing to the
  // shared organizer would change the other counters' token passes. The shared one must already
  // exist here, since it is dereferenced.
  auto own = std::make_shared<Tovaro::Utility::TokenOrganizer>(*organizer);
  own->_col = c.moneyColumns;
  own->_row = c.moneyRows;
  stack->_tokenHolderModel.organizer = own;
  const glm::vec3 tokenSize = Tovaro::Utility::MeasureTemplate(kMoneyTokenTemplate).bounds.size();
  const glm::vec3 step = tokenSize + own->_offset;
  // Centres the grid on the stack's object by starting half the grid back from it. With 3 columns
  // and 2 rows the first token lies (3 - 1) * 0.5 = 1 step back in x and (2 - 1) * 0.5 = 0.5 step
  // back in z. A step is the token's measured size plus the gap.
  engine::SceneObject* first = Child(w, "FirstToken", stackObj->transform(),
                                     {-float(c.moneyColumns - 1) * 0.5f * step.x, 0.02f,
                                      -float(c.moneyRows - 1) * 0.5f * step.z});
  stack->_tokenHolderModel.firstItemPosition = first;
  auto* controller = stackObj->AddComponent<M::TokenController>();
  controller->_tokenHolder = stack;
  auto* collect = BoxZone<M::TokenHohlderZone>(w, "MoneyZone", c.position + c.moneyStackOffset, c.moneyStackSize,
                                               &root->transform(), {0.4f, 1.0f, 0.45f, 0.35f});
  // The same holder the controller uses, so the zone collects from the very stack the controller
  // works with.
  collect->_tokenHolder = stack;
  collect->useTutorial = true;

  // The line: from the pay zone, one place per lineStep. The organizer counts along +x or +z by the figure's size
  // plus its gap, so a step against the axis is a negative gap.
  engine::SceneObject* lineObj = Placed(w, "CustomerLine", c.position + c.payZoneOffset, &root->transform());
  auto* queue = lineObj->AddComponent<M::CustomerQueue>();
  auto line = std::make_shared<Tovaro::Utility::CharacterOrganizer>();
  // The first template stands for all customers, which holds because they share one figure and
  // differ only in colour. A template of another size would break the spacing.
  const glm::vec3 figure = Tovaro::Utility::MeasureTemplate(kCustomerTemplates[0]).bounds.size();
  // The organizer advances by figure size plus offset, so the offset is the wanted step minus the
  // figure. For a step of -1.1 and a figure 0.6 wide it is -1.7, and 0.6 - 1.7 gives -1.1 again.
  // The x axis wins if both are set, and a step of zero in both would put everyone on one point,
  // so the layout must give exactly one.
  if (c.lineStep.x != 0.0f) {
    line->_col = 50;
    line->_row = 1;
    line->_offset = {c.lineStep.x - figure.x, 0.0f, 0.0f};
  } else {
    line->_col = 1;
    line->_row = 50;
    // lineStep is a floor vector, so its y component is the step along world z.
    line->_offset = {0.0f, 0.0f, c.lineStep.y - figure.z};
  }
  line->_page = 0;
  queue->_customerHolderModel.organizer = line;
  // The line object sits at the pay zone's centre, so the first place in line is inside the zone
  // where customers pay.
  queue->_customerHolderModel.firstItemPosition = lineObj;

  // The cashier worker figure, standing in the cashier zone once hired.
  engine::SceneObject* worker = w.CreateObject("CashierWorker", &root->transform());
  worker->transform().SetPosition(OnFloor(c.position + c.cashierZoneOffset));
  // Turned to look along -x, which with the default offsets is across the counter toward the pay
  // zone. The angle is fixed, so a layout that moves the cashier zone to another side does not
  // turn the worker.
  worker->transform().SetEulerAngles({0.0f, -90.0f, 0.0f});
  worker->AddComponent<engine::MeshRenderer>(MeshId::Character, glm::vec4{1.0f, 0.75f, 0.2f, 1.0f});
  worker->AddComponent<engine::Rigidbody>(engine::BodyKind::Driven);
  worker->AddComponent<engine::CircleCollider>()->radius = kCustomerRadius;
  worker->AddComponent<M::CashierWorker>();
  // Switched off only after all its components are added; the cashier keeps the reference below so
  // that the figure can be switched on later.
  worker->SetActive(false);

  // "CASH" over the till while it waits for bags (hidden while it converts).
  engine::SceneObject* sign = Child(w, "CashSign", root->transform(), {0.0f, c.size.y + 1.0f, 0.0f});
  auto* signText = sign->AddComponent<engine::WorldLabel>();
  signText->text = "CASH";
  signText->fontSize = 0.45f;
  signText->color = {0.15f, 0.6f, 0.25f, 1.0f};
  auto* tableUi = root->AddComponent<Tovaro::UI::TableUI>();
  tableUi->table = cashier;
  tableUi->paperUi = sign;

  cashier->bagHolder = tray;
  // The counter has two token holders that must not be mixed up: this field takes the pass on the
  // counter, while the money stack on the floor is reached through the controller.
  cashier->_tokenHolder = pass;
  cashier->bagHolderReceiveZone = pay;
  cashier->_tokenController = controller;
  cashier->_cashierZone = presence;
  cashier->customerQueue = queue;
  cashier->worker = worker;
  // TableUI subscribed when it was added, before its table was set: subscribe again now.
  tableUi->OnDisable();
  tableUi->OnEnable();
  return cashier;
}

void BuildCashier(engine::World& w, const ToyShopLayout& L, Shop* shop) {
  M::Cashier* cashier = BuildCashierCounter(w, L.cashier);
  cashier->transform().SetPosition(OnFloor(L.cashier.position));
  // Comes last, when all parts are wired and the counter stands at its final place.
  cashier->Initialized(shop);
}

void RegisterCashierTemplate(const CashierPlan& plan, std::string_view name) {
  // The plan is captured by value, so the layout it came from may be gone by the time a counter is
  // made. The result stands at the origin and Initialized has not been called on it; whoever makes
  // one does both, as BuildCashier does.
  engine::Templates::Register(std::string(name), [plan](engine::World& w) {
    return &BuildCashierCounter(w, plan)->gameObject();
  });
}

void BuildCustomerSpawner(engine::World& w, const ToyShopLayout& L, Shop* shop) {
  engine::SceneObject* o = w.CreateObject("CustomerSpawner", &shop->transform());
  auto* spawner = o->AddComponent<M::CustomerSpawner>();
  spawner->createTime = L.customers.createTime;
  spawner->total = L.customers.total;
  // Only x is handed over here; the spawner gets no z from this function.
  spawner->xpos = L.customers.xpos;
  // The shop holds the spawner through its interface, so it does not depend on the concrete class.
  shop->customerSpawner = engine::Ref<ICustomerSpawner>(spawner);
}

// ---- the HUD ----

void BuildMoneyHud(engine::World& w, engine::SceneObject* canvas) {
  // The counter: a dark pill at the top centre of the safe area, a coin and the balance.
  engine::SceneObject* panel = w.CreateObject("MoneyPanel", canvas ? &canvas->transform() : nullptr);
  auto* rect = panel->AddComponent<engine::RectTransform>();
  rect->SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
  // With the pivot on its top edge the panel hangs from the anchor: at -40 and a height of 120 it
  // covers 40 to 160 below the top.
  rect->pivot = {0.5f, 1.0f};
  rect->anchoredPosition = {0.0f, -40.0f};
  rect->sizeDelta = {420.0f, 120.0f};
  auto* back = panel->AddComponent<engine::Image>();
  back->color = {0.1f, 0.12f, 0.2f, 0.7f};
  // Half of the height of 120, which makes both ends full half circles; change the two together.
  back->cornerRadius = 60.0f;
  // The display ignores touches, so it does not block input meant for what lies behind it.
  back->raycastTarget = false;
  engine::SceneObject* coin = w.CreateObject("Coin", &panel->transform());
  auto* coinRect = coin->AddComponent<engine::RectTransform>();
  coinRect->SetAnchors({0.0f, 0.5f}, {0.0f, 0.5f});
  coinRect->anchoredPosition = {70.0f, 0.0f};
  coinRect->sizeDelta = {80.0f, 80.0f};
  auto* coinImg = coin->AddComponent<engine::Image>();
  coinImg->sprite = "coin";
  coinImg->color = {1.0f, 0.8f, 0.15f, 1.0f};
  // Half of the 80 by 80 size, so the square image is drawn round.
  coinImg->cornerRadius = 40.0f;
  coinImg->raycastTarget = false;
  engine::SceneObject* text = w.CreateObject("MoneyText", &panel->transform());
  auto* textRect = text->AddComponent<engine::RectTransform>();
  textRect->Stretch();
  // Shifted to the right after stretching, so that the balance is centred in the space beside the
  // coin and not under it.
  textRect->anchoredPosition = {40.0f, 0.0f};
  auto* label = text->AddComponent<engine::Label>();
  label->fontSize = 80.0f;
  label->color = {1.0f, 1.0f, 1.0f, 1.0f};
  auto* mainPanel = panel->AddComponent<Tovaro::UI::MainPanel>();
  mainPanel->moneyTxt = text;

  // A root object of its own, not a child of the canvas; it is given the canvas separately as the
  // place for its overlay.
  engine::SceneObject* fb = w.CreateObject("FeedBackManager");
  auto* manager = fb->AddComponent<M::FeedBackManager>();
  manager->_collectFeedback = std::string(kCollectFeedbackTemplate);
  manager->overlayCanvas = canvas;
  // The model keeps one manager, so building the display again replaces the earlier one.
  Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>()->feedBackManager = manager;
}

}  // namespace level
