#pragma once
// A stand-in for the message boxes: records every text and answers the
// questions from a script (No when the script has run out; Cancel for
// the three-way questions).
#include <deque>
#include <string>
#include <vector>

#include "app/core/prompts.h"

namespace hourglide::test {

class RecordingPrompts : public TPrompts {
 public:
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void ShowError(const std::string& text) override { Errors.push_back(text); }
  bool ErrorYesNo(const std::string& text) override { return answer(text); }
  bool ConfirmYesNo(const std::string& text) override { return answer(text); }
  TAnswer ConfirmYesNoCancel(const std::string& text) override {
    Questions.push_back(text);
    if (ThreeWayAnswers.empty()) return TAnswer::Cancel;
    const TAnswer a = ThreeWayAnswers.front();
    ThreeWayAnswers.pop_front();
    return a;
  }
  bool InputQuery(const std::string& title, const std::string& prompt, std::string& value) override {
    Questions.push_back(title + " | " + prompt + " | " + value);
    if (InputAnswers.empty()) return false;
    value = InputAnswers.front();
    InputAnswers.pop_front();
    return true;
  }

  std::vector<std::string> Messages, Errors, Questions;
  std::deque<bool> Answers;
  std::deque<TAnswer> ThreeWayAnswers;  // Cancel when run out
  std::deque<std::string> InputAnswers;

 private:
  bool answer(const std::string& text) {
    Questions.push_back(text);
    if (Answers.empty()) return false;
    const bool a = Answers.front();
    Answers.pop_front();
    return a;
  }
};

}  // namespace hourglide::test
