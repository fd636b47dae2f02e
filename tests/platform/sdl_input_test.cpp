// SDL events to engine::Input for a game controller, with SDL's virtual joystick standing in for a pad (no
// display and no device needed): its stick steers, unplugging it lets go, and the input may outlive SDL's
// controller subsystem, whose shutdown closes and frees every controller still open.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "platform/sdl_input.h"

namespace {

class SdlControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Input::Reset();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << "no SDL controllers: " << SDL_GetError();
    up_ = true;
  }
  void TearDown() override {
    if (up_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    engine::Input::Reset();
  }
  // Plugs a virtual pad in and hands SDL's notice of it to `input`; its instance id, or -1.
  int PlugIn(platform::SdlInput& input) {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0 || !SDL_IsGameController(index)) return -1;
    index_ = index;
    SDL_Event e{};
    e.type = SDL_CONTROLLERDEVICEADDED;
    e.cdevice.which = index;
    input.Feed(e);
    SDL_GameController* c = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    return c ? SDL_JoystickGetDeviceInstanceID(index) : -1;
  }
  static void Axis(platform::SdlInput& input, int id, SDL_GameControllerAxis axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = id;
    e.caxis.axis = Uint8(axis);
    e.caxis.value = value;
    input.Feed(e);
  }
  bool up_ = false;
  int index_ = -1;
};

TEST_F(SdlControllerTest, StickSteersAndUnpluggingLetsGo) {
  platform::SdlInput input(nullptr);
  const int id = PlugIn(input);
  if (id < 0) GTEST_SKIP() << "SDL makes no game controller of a virtual joystick here";
  Axis(input, id, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  Axis(input, id, SDL_CONTROLLER_AXIS_LEFTY, -32767);  // SDL's y points down: this is up
  EXPECT_EQ(engine::Input::gamepadStick(), glm::vec2(1.0f, 1.0f));

  SDL_Event gone{};
  gone.type = SDL_CONTROLLERDEVICEREMOVED;
  gone.cdevice.which = id;
  input.Feed(gone);
  EXPECT_EQ(engine::Input::gamepadStick(), glm::vec2(0.0f));
  EXPECT_EQ(SDL_GameControllerFromInstanceID(id), nullptr) << "the input closed its controller";
  SDL_JoystickDetachVirtual(index_);
}

// The window frontend quits the controller subsystem before its input goes. The input must then leave the freed
// controller alone (a run under valgrind shows the read of freed memory this used to make).
TEST_F(SdlControllerTest, InputOutlivingTheControllerSubsystemLeavesItsFreedControllerAlone) {
  auto input = std::make_unique<platform::SdlInput>(nullptr);
  if (PlugIn(*input) < 0) GTEST_SKIP() << "SDL makes no game controller of a virtual joystick here";
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  up_ = false;
  ASSERT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
  input.reset();
  // SDL starts again cleanly afterwards.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0);
  up_ = true;
}

}  // namespace
