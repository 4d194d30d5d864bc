#pragma once
// The application core's questions and errors as real message boxes.
#include <QString>

#include "app/core/prompts.h"

class QWidget;

namespace hourglide {

class TMessageBoxPrompts : public TPrompts {
 public:
  // Boxes are centred on the active window, or on `parent` when none is.
  explicit TMessageBoxPrompts(QWidget* parent = nullptr) : FParent(parent) {}
  void SetParent(QWidget* parent) { FParent = parent; }

  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool ErrorYesNo(const std::string& text) override;
  bool ConfirmYesNo(const std::string& text) override;
  TAnswer ConfirmYesNoCancel(const std::string& text) override;
  bool InputQuery(const std::string& title, const std::string& prompt, std::string& value) override;

 private:
  QWidget* parent() const;
  QWidget* FParent;
};

// A message text as a box shows it: a carriage return on its own breaks the
// line as CR LF does.
QString BoxText(const std::string& text);

}  // namespace hourglide
