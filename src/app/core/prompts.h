#pragma once
// The message boxes the application core asks questions and reports through.
// The desktop program shows real boxes; tests put a recorder in their place,
// so that the logic behind a box runs without anybody clicking.
#include <string>

namespace hourglide {

enum class TAnswer { Yes, No, Cancel };

class TPrompts {
 public:
  virtual ~TPrompts() = default;
  // A plain message (validation, list loading).
  virtual void ShowMessage(const std::string& text) = 0;
  // An error raised by a command: the application's error display.
  virtual void ShowError(const std::string& text) = 0;
  // An error box with Yes and No; true for Yes.
  virtual bool ErrorYesNo(const std::string& text) = 0;
  // A confirmation with Yes and No; true for Yes.
  virtual bool ConfirmYesNo(const std::string& text) = 0;
  // A confirmation with Yes, No and Cancel (Escape or closing the box).
  virtual TAnswer ConfirmYesNoCancel(const std::string& text) = 0;
  // A one-line input box; `value` holds the preset text and, on OK, the
  // answer. False when cancelled (`value` unchanged).
  virtual bool InputQuery(const std::string& title, const std::string& prompt, std::string& value) = 0;
};

}  // namespace hourglide
