// TLanguage against small windows built like the program's: Deutsch.lng, the
// run rules, and how list values are cut.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "common/exceptions.h"
#include "common/ini_file.h"
#include "desktop/platform/language.h"
#include "desktop/platform/language_lists.h"
#include "desktop_test_app.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using test::TempDir;
using ::testing::ElementsAre;

// The trailing slash matters because the English test expects LanguageFile to be this kind of
// folder path followed directly by the file name.
const std::string kLangFolder = HOURGLIDE_DESKTOP_SOURCE "/lang/";

// Creates a named child owned by the parent. The object name is what translation paths match
// against. Text is set only for buttons and labels, since the other types used here have no
// setText. The child is added to the parent's layout when there is one, and otherwise is left as a
// free child.
template <typename T>
T* Add(QWidget* parent, const char* name, const QString& text = {}) {
  auto* w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_base_of_v<QLabel, T>) w->setText(text);
  if (parent->layout() != nullptr) parent->layout()->addWidget(w);
  return w;
}

// The configuration dialog as this program has it: pages Timesheet and
// Network shown, General, Reporting and Terms hidden, OK and Cancel.
struct OptionsDialog {
  // Members are built in declaration order. Initialising this flag through the comma operator
  // creates the application before the QDialog below, which cannot be made without one.
  bool app = (test::DesktopApp(), true);
  std::unique_ptr<QDialog> window = std::make_unique<QDialog>();
  QTabWidget* tabs;
  QPushButton* ok;
  QPushButton* cancel;
  QComboBox* weekStart;
  QGroupBox* round;
  QLabel* label3;
  OptionsDialog() {
    test::DesktopApp();
    window->setObjectName("frmOptions");
    window->setWindowTitle("Configuration");
    auto* layout = new QVBoxLayout(window.get());
    tabs = Add<QTabWidget>(window.get(), "PageControl1");
    // The tab texts drop the three-letter prefix, so "tabGen" shows "Gen" and "tabTimeSheet" shows
    // "TimeSheet". The later lookups rely on this page order.
    for (const char* name : {"tabTimeSheet", "tabNetwork", "tabGen", "tabReport", "tabTerms"}) {
      auto* page = new QWidget;
      page->setObjectName(name);
      new QVBoxLayout(page);
      tabs->addTab(page, QString::fromLatin1(name).mid(3));
    }
    // The week-start box, the rounding group and Label3 all sit on the page at index 2.
    QWidget* general = tabs->widget(2);
    weekStart = Add<QComboBox>(general, "cboWeekStart");
    weekStart->addItems({"Sunday", "Monday"});
    // Index 1 is chosen so the Deutsch test can see the selection kept after the items are
    // replaced.
    weekStart->setCurrentIndex(1);
    round = Add<QGroupBox>(general, "rgRound");
    round->setTitle("Rounding");
    new QVBoxLayout(round);
    // Only one radio button is made. The Deutsch test expects two afterwards, so translating the
    // group's items rebuilds its buttons.
    Add<QRadioButton>(round, "r1", "Nearest");
    label3 = Add<QLabel>(general, "Label3", "Week starts on:");
    ok = Add<QPushButton>(window.get(), "btnOK", "&OK");
    ok->setToolTip("Save changes");
    cancel = Add<QPushButton>(window.get(), "btnCancel", "&Cancel");
    cancel->setToolTip("Don't save changes");
    layout->addStretch();
  }
};

// Translates the dialog with Deutsch.lng. Listed texts change, unlisted ones stay, list boxes get
// new items but keep their selection, and an empty value leaves the designed text.
TEST(LanguageTest, DeutschTranslatesTheConfigurationDialog) {
  OptionsDialog dialog;
  TLanguage language(dialog.window.get());
  language.Properties = OptionsDialogProperties();
  ASSERT_TRUE(language.TranslateFor(kLangFolder, "Deutsch"));

  EXPECT_EQ(dialog.window->windowTitle(), "Konfiguration");
  EXPECT_EQ(dialog.tabs->tabText(2), "Allgemein");
  EXPECT_EQ(dialog.tabs->tabText(3), "Berichte");
  EXPECT_EQ(dialog.tabs->tabText(4), "Begriffe");
  EXPECT_EQ(dialog.tabs->tabText(0), "TimeSheet");  // not in the list: stays
  EXPECT_EQ(dialog.ok->text(), "&OK");
  EXPECT_EQ(dialog.ok->toolTip(), "Änderungen speichern");
  EXPECT_EQ(dialog.cancel->text(), "&Abbrechen");
  EXPECT_EQ(dialog.cancel->toolTip(), "Änderungen nicht speichern");
  // The box grows from the two designed items to the seven items read from the file.
  ASSERT_EQ(dialog.weekStart->count(), 7);
  EXPECT_EQ(dialog.weekStart->itemText(0), "Sonntag");
  EXPECT_EQ(dialog.weekStart->currentIndex(), 1);  // the choice survives
  EXPECT_EQ(dialog.round->title(), "Runden");
  QList<QRadioButton*> buttons = dialog.round->findChildren<QRadioButton*>();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->text(), "Kaufmännisch runden");
  EXPECT_EQ(buttons[1]->text(), "Immer aufrunden");
  EXPECT_EQ(dialog.label3->text(), "Week starts on:");  // an empty translation keeps the design
}

// The window's object name does not match the file's "frmRep" keys, so the first run changes
// nothing. After a second name is set, Translate() runs again with the file that TranslateFor
// already chose. The template-filled radio buttons remain untouched.
TEST(LanguageTest, DeutschReachesTheReportWindowThroughItsSecondName) {
  test::DesktopApp();
  QWidget window;
  window.setObjectName("frmReports");
  window.setWindowTitle("Time Reporting");
  auto* layout = new QVBoxLayout(&window);
  auto* bar = new QMenuBar(&window);
  layout->setMenuBar(bar);
  QMenu* file = bar->addMenu("&File");
  file->setObjectName("File1");
  QAction* print = file->addAction("&Print");
  print->setObjectName("Print1");
  QMenu* help = bar->addMenu("&Help");
  help->setObjectName("Help1");
  QAction* designer = help->addAction("Report &Designer");
  designer->setObjectName("ReportDesigner1");
  auto* ok = Add<QPushButton>(&window, "btnOK", "&Print");
  auto* group = Add<QGroupBox>(&window, "rgReport");
  group->setTitle("Choose Report");
  new QVBoxLayout(group);
  auto* report = Add<QRadioButton>(group, "rb1", "Weekly hours");

  TLanguage language(&window);
  language.Properties = ReportWindowProperties();
  language.TranslateFor(kLangFolder, "Deutsch");
  EXPECT_EQ(window.windowTitle(), "Time Reporting") << "frmRep names no window yet";

  SetTranslationName(&window, "frmRep");
  language.Translate();
  EXPECT_EQ(window.windowTitle(), "Zeitberichte");
  EXPECT_EQ(file->title(), "&Datei");
  EXPECT_EQ(print->text(), "&Drucken");
  EXPECT_EQ(help->title(), "&Hilfe");
  EXPECT_EQ(designer->text(), "Bericht&designer");
  EXPECT_EQ(ok->text(), "&Drucken");
  EXPECT_EQ(group->title(), "Bericht wählen");
  EXPECT_EQ(report->text(), "Weekly hours") << "the template names are not translated";
}

// The two list sizes are pinned, so adding an entry to either list forces this test to be
// revisited. Every entry of all three lists must exist in Deutsch.lng, and it must be non-empty
// unless it is listed as blank.
TEST(LanguageTest, DeutschHasEveryEntryOfBothWindows) {
  TIniFile file(kLangFolder + "Deutsch.lng");
  // Entries left in English on purpose: the report list is filled from the
  // template files, and these labels' texts come from the server's terms.
  const std::vector<std::string> blank = {
      "frmRep.rgReport.Items",  "frmOptions.Label3.Caption",  "frmOptions.Label1.Caption",
      "frmOptions.Label4.Caption", "frmOptions.Label5.Caption", "frmOptions.Label7.Caption",
      "frmOptions.Label9.Caption", "frmOptions.Label12.Caption", "frmOptions.Label15.Caption",
      "frmOptions.Label16.Caption", "frmOptions.Label17.Caption", "frmOptions.Label8.Caption",
      "frmOptions.Label13.Caption", "frmOptions.Label14.Caption"};
  EXPECT_EQ(OptionsDialogProperties().size(), 88u);
  EXPECT_EQ(ReportWindowProperties().size(), 25u);
  for (const auto* list : {&OptionsDialogProperties(), &ReportWindowProperties(), &MainWindowProperties()}) {
    for (const std::string& entry : *list) {
      EXPECT_TRUE(file.ValueExists("Translations", entry)) << entry;
      bool may_be_blank = std::find(blank.begin(), blank.end(), entry) != blank.end();
      if (!may_be_blank) {
        EXPECT_NE(file.ReadString("Translations", entry, ""), "") << entry;
      }
    }
  }
}

// Items are trimmed of spaces, and a trailing separator is dropped. Separators may be longer than
// one character, and only the given separator cuts; in the mixed case a comma stays inside an
// item.
TEST(LanguageTest, ListValuesAreCutAtTheSeparator) {
  struct Case {
    const char* value;
    const char* separator;
    std::vector<std::string> items;
  } cases[] = {
      {"Sunday, Monday ,Tuesday", ",", {"Sunday", "Monday", "Tuesday"}},
      {"a,b,", ",", {"a", "b"}},              // a trailing separator adds no empty item
      {"a,,b", ",", {"a", "", "b"}},          // two in a row give an empty one
      {",a", ",", {"", "a"}},
      {"one", ",", {"one"}},
      {"a; b;c", ";", {"a", "b", "c"}},
      {"a, b;c", ";", {"a, b", "c"}},
      {"x || y||", "||", {"x", "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTranslatedItems(c.value, c.separator), c.items) << c.value;
}

// The language must be declared after the dialog, because its initialiser uses the dialog's
// window.
struct LanguageRun : ::testing::Test {
  TempDir dir;
  OptionsDialog dialog;
  TLanguage language{dialog.window.get()};

  // The section header is added here, so tests write only key=value lines.
  void WriteFile(const std::string& name, const std::string& text) {
    TempDir::Write(dir.File(name), "[Translations]\n" + text);
  }
};

// "English" loads no file and returns false, leaving the title unchanged. Any other name is used
// with its case kept, so "english" loads english.lng and sets LanguageFile to the folder plus that
// name.
TEST_F(LanguageRun, EnglishReadsNoFileAndOtherNamesAreTakenAsWritten) {
  WriteFile("English.lng", "frmOptions.Caption=Settings\n");
  WriteFile("english.lng", "frmOptions.Caption=Preferences\n");
  language.Properties = {"frmOptions.Caption"};
  EXPECT_FALSE(language.TranslateFor(dir.Path(), "English"));
  EXPECT_EQ(dialog.window->windowTitle(), "Configuration");
  EXPECT_TRUE(language.TranslateFor(dir.Path(), "english"));
  EXPECT_EQ(dialog.window->windowTitle(), "Preferences");
  EXPECT_EQ(language.LanguageFile, dir.Path() + "english.lng");
}

// The keys in the file match regardless of case. Entries naming an unknown component, window or
// property are ignored, as is an empty entry. An empty value leaves the tooltip unchanged.
// "Mo;Di;" gives two items, because the trailing separator adds none.
TEST_F(LanguageRun, ThePartsOfAPathAreTrimmedAndMatchedWithoutRegardToCase) {
  WriteFile("x.lng",
            "FRMOPTIONS.btnok.caption=Gut\n"
            "frmOptions.cboWeekStart.Items=Mo;Di;\n"
            "frmOptions.nothing.Caption=ignored\n"
            "frmNowhere.btnOK.Caption=ignored\n"
            "frmOptions.btnCancel.NoSuchProperty=ignored\n"
            "frmOptions.btnCancel.Hint=\n");
  language.LanguageFile = dir.File("x.lng");
  language.Separator = ";";
  language.Properties = {"frmOptions.btnOK.Caption", "frmOptions.cboWeekStart.Items", "",
                         "frmOptions.nothing.Caption",  "frmNowhere.btnOK.Caption",
                         "frmOptions.btnCancel.NoSuchProperty", "frmOptions.btnCancel.Hint"};
  language.Translate();
  EXPECT_EQ(dialog.ok->text(), "Gut");
  EXPECT_EQ(dialog.weekStart->count(), 2);
  EXPECT_EQ(dialog.cancel->toolTip(), "Don't save changes");

  // Spaces around each part of the path are trimmed before matching.
  language.ApplyEntry(" frmOptions . btnOK . Caption ", "Spaced");
  EXPECT_EQ(dialog.ok->text(), "Spaced");
}

// A separator made only of blanks falls back to a comma. "So, Mo" then splits into "So" and "Mo",
// with the space trimmed.
TEST_F(LanguageRun, ABlankSeparatorIsAComma) {
  WriteFile("x.lng", "frmOptions.cboWeekStart.Items=So, Mo\n");
  language.LanguageFile = dir.File("x.lng");
  language.Properties = {"frmOptions.cboWeekStart.Items"};
  language.Separator = "  ";
  language.Translate();
  ASSERT_EQ(dialog.weekStart->count(), 2);
  EXPECT_EQ(dialog.weekStart->itemText(1), "Mo");
}

// Of the many listed properties, only the two with a value in the file reach OnTranslate. Each
// call sees the component, the property, the widget's current text and the new value. Changes made
// to the value, such as the appended "!", are what gets applied. Both hooks receive the language
// object itself as the sender.
TEST_F(LanguageRun, EventsSeeEachValueAndMayChangeIt) {
  WriteFile("x.lng", "frmOptions.btnOK.Caption=Gut\nfrmOptions.btnOK.Hint=Speichern\n");
  language.LanguageFile = dir.File("x.lng");
  language.Properties = OptionsDialogProperties();
  std::vector<std::string> seen;
  language.OnBeforeTranslation = [&](QObject* sender) { seen.push_back(sender == &language ? "before" : "?"); };
  language.OnAfterTranslation = [&](QObject*) { seen.push_back("after"); };
  language.OnTranslate = [&](TLanguage*, QObject* component, std::string& value, const std::string& current,
                             const std::string& property) {
    seen.push_back(component->objectName().toStdString() + "." + property + ":" + current + "->" + value);
    value += "!";
  };
  language.Translate();
  EXPECT_THAT(seen, ElementsAre("before", "btnOK.Hint:Save changes->Speichern", "btnOK.Caption:&OK->Gut", "after"));
  EXPECT_EQ(dialog.ok->text(), "Gut!");
}

// Integer properties are converted from text. "two" throws EConvertError: Maximum, read before it,
// is already set, while the caption after it is never applied.
TEST_F(LanguageRun, WholeNumbersAreConvertedAndABadOneEndsTheRun) {
  auto* spin = Add<QSpinBox>(dialog.window.get(), "edtRows");
  WriteFile("x.lng", "frmOptions.edtRows.Maximum=12\nfrmOptions.edtRows.Minimum=two\nfrmOptions.btnOK.Caption=Gut\n");
  language.LanguageFile = dir.File("x.lng");
  language.Properties = {"frmOptions.edtRows.Maximum", "frmOptions.edtRows.Minimum", "frmOptions.btnOK.Caption"};
  EXPECT_THROW(language.Translate(), EConvertError);
  EXPECT_EQ(spin->maximum(), 12);
  EXPECT_EQ(dialog.ok->text(), "&OK") << "the run ends at the bad value";
}

// Replacing two bytes with "äö" makes a string of 2046 'x's, then 'ä', then 'ö', then more 'x's.
// The limit counts characters rather than bytes: the result keeps 2046 'x's plus 'ä', which makes
// 2047 characters, and drops 'ö'.
TEST_F(LanguageRun, LongValuesAreCutAt2047Characters) {
  std::string long_value(3000, 'x');
  long_value.replace(2046, 2, "äö");  // the cut falls between two two-byte letters
  WriteFile("x.lng", "frmOptions.btnOK.Hint=" + long_value + "\n");
  language.LanguageFile = dir.File("x.lng");
  language.Properties = {"frmOptions.btnOK.Hint"};
  language.Translate();
  const QString hint = dialog.ok->toolTip();
  EXPECT_EQ(hint.size(), 2047);
  EXPECT_TRUE(hint.endsWith(QStringLiteral("xä")));
}

// An absent language file still returns true, but it changes neither the title nor the list items.
TEST_F(LanguageRun, AMissingFileTranslatesNothing) {
  language.Properties = OptionsDialogProperties();
  EXPECT_TRUE(language.TranslateFor(dir.Path(), "Klingon"));
  EXPECT_EQ(dialog.window->windowTitle(), "Configuration");
  EXPECT_EQ(dialog.weekStart->count(), 2);
}

}  // namespace
}  // namespace hourglide
