/*
 * Each click handler stores its result before calling Close, so the choice is already in place
 * when closing begins.
 */
#include "game/ui/popups.h"

namespace Nubra::UI {

void OkPopup::OkButtonClicked() {
  SetResultData(Result::OK);
  Close();
}

void YesNoPopup::YesButtonClicked() {
  SetResultData(Result::Yes);
  Close();
}

void YesNoPopup::NoButtonClicked() {
  SetResultData(Result::No);
  Close();
}

std::string_view ToString(OkPopup::Result r) {
  switch (r) {
    case OkPopup::Result::Close: return "Close";
    case OkPopup::Result::OK: return "OK";
  }
  // Reached only by a value cast from outside the enumerators, since the switch returns for both
  // members.
  return "";
}

std::string_view ToString(YesNoPopup::Result r) {
  switch (r) {
    case YesNoPopup::Result::Yes: return "Yes";
    case YesNoPopup::Result::No: return "No";
    case YesNoPopup::Result::Close: return "Close";
  }
  return "";
}

}  // namespace Nubra::UI
