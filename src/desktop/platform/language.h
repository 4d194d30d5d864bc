#pragma once
// TLanguage replaces a window's texts (captions, hints, list items) by the
// translations of a language file. Usage, while the window is being built and
// before it fills its own run-time texts:
//
//   auto* Language1 = new hourglide::TLanguage(this);
//   Language1->Properties = hourglide::OptionsDialogProperties();
//   Language1->TranslateFor(Config->AppPath, Config->Language);  // no-op for "English"
//
// A language file is an INI file with one section [Translations]; each key is
// a path "window.component.property" and its value the translated text.
// Paths are resolved over Qt's object tree: the first name is a top-level
// window (its object name, or the name given with SetTranslationName), every
// further name a descendant found by object name without regard to case.
// Properties: "Caption" is a window's title, a tab page's tab text, a group
// box's or menu's title, or a button's, label's or action's text; "Hint" is the
// tooltip; "Items" replaces the items of a combo box, list widget or radio
// group (a group box of radio buttons). Any other name sets the Qt property of
// that name: texts as they are, whole numbers converted (EConvertError when
// the text is not one), string lists cut like "Items". Entries naming windows,
// components or properties that do not exist are skipped silently.
#include <QObject>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace hourglide {

class TLanguage : public QObject {
 public:
  explicit TLanguage(QObject* owner = nullptr);

  // Full path of the language file.
  std::string LanguageFile;
  // Translatable property paths, one per entry, applied in this order.
  std::vector<std::string> Properties;
  // Separator of list items in a translated value; "," when empty or blank.
  std::string Separator;

  std::function<void(QObject* sender)> OnBeforeTranslation;
  std::function<void(QObject* sender)> OnAfterTranslation;
  // May change each value before it is applied. `current` is the property's
  // present text, empty for properties that are not texts.
  std::function<void(TLanguage* translator, QObject* component, std::string& value,
                     const std::string& current, const std::string& property)>
      OnTranslate;

  // One translation run over Properties with LanguageFile. The file is read
  // afresh; a missing file, section or key translates nothing.
  void Translate();

  // The rule windows follow at creation: unless `language` is exactly
  // "English", LanguageFile := app_path + language + ".lng" and Translate.
  // Returns whether a run took place.
  bool TranslateFor(const std::string& app_path, const std::string& language);

  // Applies one entry; an empty value keeps the designed text.
  void ApplyEntry(std::string_view path, std::string value);
};

// The items of a list value: cut at every Separator, each piece trimmed (empty
// pieces kept), and the trimmed remainder after the last separator added when
// it is not empty.
std::vector<std::string> SplitTranslatedItems(std::string_view value, std::string_view separator);

// Lets a window answer to a second name in language files (the report window
// is "frmRep" there, while its object name, also used for its placement, is
// "frmReports").
void SetTranslationName(QWidget* window, const QString& name);

}  // namespace hourglide
