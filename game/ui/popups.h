#pragma once
// The two stock result dialogs. Their buttons store a result and close; closing any other way (the back key, the
// underlay, the manager) reports Close. For OkPopup that is its zero member; a YesNoPopup starts at Close rather
// than at its zero member Yes, so that dismissing a question never reads as agreeing to it.
#include <string_view>

#include "game/ui/window_with_result.h"

namespace Nubra::UI {

namespace PopupResults {
enum class OkResult : int32_t { Close = 0, OK = 1 };
enum class YesNoResult : int32_t { Yes = 0, No = 1, Close = 2 };
}  // namespace PopupResults

class OkPopup : public WindowWithResult<PopupResults::OkResult> {
 public:
  using Result = PopupResults::OkResult;
  void SetResultData(Result data) override { resultData = data; }
  void OkButtonClicked();
};

class YesNoPopup : public WindowWithResult<PopupResults::YesNoResult> {
 public:
  using Result = PopupResults::YesNoResult;
  YesNoPopup() { resultData = Result::Close; }
  void SetResultData(Result data) override { resultData = data; }
  void YesButtonClicked();
  void NoButtonClicked();
};

// Member names ("OK", "No"); "" for a value that names no member.
std::string_view ToString(OkPopup::Result r);
std::string_view ToString(YesNoPopup::Result r);

}  // namespace Nubra::UI
