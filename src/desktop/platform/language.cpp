/*
 * Resolves each dotted path of a TLanguage's Properties against Qt's live object tree and writes
 * the translated value from the language file into the matching text, Qt property or item list.
 * Translate reads one value per path, cuts it to the length limit and hands it to ApplyEntry.
 * ApplyEntry finds the top-level window, then each named descendant in turn, and then picks how
 * the final property is written. Text properties go through an Accessor pair of closures chosen by
 * component kind, so OnTranslate can see the present text before it is overwritten.
 */
#include "desktop/platform/language.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBox>
#include <QWidget>

#include <deque>
#include <optional>

#include "common/exceptions.h"
#include "common/ini_file.h"
#include "common/text.h"

namespace hourglide {

namespace {

constexpr char kSection[] = "Translations";
// Dynamic property name written by SetTranslationName and read back by FindWindow as a window's
// second name.
constexpr char kTranslationName[] = "hourglideTranslationName";
// Values are cut here, as the classic profile reader's buffer did.
constexpr size_t kMaxValueCharacters = 2047;

// Both conversions treat the std::string side as UTF-8, which is also what toStdString yields.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toStdString(); }

// Names in language files match object names regardless of case: "GROUPBOX1" finds "GroupBox1".
bool SameName(const QString& name, std::string_view wanted) {
  return name.compare(QString::fromUtf8(wanted.data(), static_cast<qsizetype>(wanted.size())),
                      Qt::CaseInsensitive) == 0;
}

// Cuts after kMaxValueCharacters code points, never inside one.
void CutLongValue(std::string& value) {
  // Counts code points by skipping UTF-8 continuation bytes (10xxxxxx). At the lead byte of code
  // point 2048, characters is 2047, so the string is cut just before it and keeps 2047 whole code
  // points; shorter values are untouched.
  size_t characters = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
    if (characters++ == kMaxValueCharacters) {
      value.resize(i);
      return;
    }
  }
}

// The object name is tested before the alias, and the first top-level widget in Qt's list that
// matches either one wins.
QObject* FindWindow(std::string_view name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (SameName(w->objectName(), name)) return w;
    QVariant alias = w->property(kTranslationName);
    if (alias.isValid() && SameName(alias.toString(), name)) return w;
  }
  return nullptr;
}

// The window owns all its components however deeply they are nested in Qt's
// tree, so the nearest descendant of that name is the one meant.
QObject* FindComponent(QObject* owner, std::string_view name) {
  // The queue makes the search breadth-first: all children are tested before any grandchild, and
  // the owner itself is never compared.
  std::deque<QObject*> queue(owner->children().begin(), owner->children().end());
  while (!queue.empty()) {
    QObject* o = queue.front();
    queue.pop_front();
    if (SameName(o->objectName(), name)) return o;
    for (QObject* c : o->children()) queue.push_back(c);
  }
  return nullptr;
}

// A page of a tab widget sits in the tab widget's stack.
QTabWidget* TabWidgetOf(QWidget* page, int* index) {
  // QTabWidget keeps its pages in an internal QStackedWidget, so the chain is page, then stack,
  // then tab widget; any other widget gets nullptr and its caption falls to later cases.
  QWidget* stack = page->parentWidget();
  if (stack == nullptr || qobject_cast<QStackedWidget*>(stack) == nullptr) return nullptr;
  auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
  if (tabs == nullptr) return nullptr;
  *index = tabs->indexOf(page);
  return *index >= 0 ? tabs : nullptr;
}

QToolBox* ToolBoxOf(QWidget* page, int* index) {
  // Only the nearest QToolBox ancestor is asked. A widget nested inside a page, rather than being
  // the page, gets -1 from indexOf and yields nullptr without any further search up the tree.
  for (QWidget* p = page->parentWidget(); p != nullptr; p = p->parentWidget()) {
    if (auto* box = qobject_cast<QToolBox*>(p)) {
      *index = box->indexOf(page);
      return *index >= 0 ? box : nullptr;
    }
  }
  return nullptr;
}

QList<QRadioButton*> RadioButtonsOf(QGroupBox* group) {
  // Direct children only: radio buttons that sit inside an inner container widget are not counted
  // as the group's items.
  return group->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// How one named property of one kind of component is read and written.
struct Accessor {
  // The closures capture the component pointer, and each Accessor lives only inside one ApplyEntry
  // call on that component.
  std::function<QString()> get;
  std::function<void(const QString&)> set;
};

// The order sets precedence: a tab or tool box page gets its tab or item text instead of a title.
// A QMenu, though it is a window, falls through to its menu title. A QAction is not a QWidget and
// is reached last.
std::optional<Accessor> CaptionOf(QObject* o) {
  if (auto* w = qobject_cast<QWidget*>(o)) {
    int index = -1;
    if (QTabWidget* tabs = TabWidgetOf(w, &index))
      return Accessor{[=] { return tabs->tabText(index); }, [=](const QString& v) { tabs->setTabText(index, v); }};
    if (QToolBox* box = ToolBoxOf(w, &index))
      return Accessor{[=] { return box->itemText(index); }, [=](const QString& v) { box->setItemText(index, v); }};
    if (w->isWindow() && qobject_cast<QMenu*>(w) == nullptr)
      return Accessor{[=] { return w->windowTitle(); }, [=](const QString& v) { w->setWindowTitle(v); }};
  }
  if (auto* g = qobject_cast<QGroupBox*>(o))
    return Accessor{[=] { return g->title(); }, [=](const QString& v) { g->setTitle(v); }};
  if (auto* m = qobject_cast<QMenu*>(o))
    return Accessor{[=] { return m->title(); }, [=](const QString& v) { m->setTitle(v); }};
  if (auto* b = qobject_cast<QAbstractButton*>(o))
    return Accessor{[=] { return b->text(); }, [=](const QString& v) { b->setText(v); }};
  if (auto* l = qobject_cast<QLabel*>(o))
    return Accessor{[=] { return l->text(); }, [=](const QString& v) { l->setText(v); }};
  if (auto* a = qobject_cast<QAction*>(o))
    return Accessor{[=] { return a->text(); }, [=](const QString& v) { a->setText(v); }};
  return std::nullopt;
}

// Every QWidget has a tooltip, so only objects that are neither widgets nor actions have no hint.
std::optional<Accessor> HintOf(QObject* o) {
  if (auto* a = qobject_cast<QAction*>(o))
    return Accessor{[=] { return a->toolTip(); }, [=](const QString& v) { a->setToolTip(v); }};
  if (auto* w = qobject_cast<QWidget*>(o))
    return Accessor{[=] { return w->toolTip(); }, [=](const QString& v) { w->setToolTip(v); }};
  return std::nullopt;
}

// Replaces a radio group's buttons by one per item, reusing those there are.
void SetRadioItems(QGroupBox* group, const QStringList& items) {
  // Existing buttons are relabelled in order. New ones join the first button's QButtonGroup, if
  // there is one, and the group's layout, and need show() because a child added to a visible
  // parent stays hidden. Three buttons and two items: two relabelled, the third deleted.
  QList<QRadioButton*> buttons = RadioButtonsOf(group);
  QButtonGroup* buttonGroup = buttons.isEmpty() ? nullptr : buttons.first()->group();
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (i < buttons.size()) {
      buttons[i]->setText(items[i]);
      continue;
    }
    auto* b = new QRadioButton(items[i], group);
    if (buttonGroup != nullptr) buttonGroup->addButton(b);
    if (group->layout() != nullptr) group->layout()->addWidget(b);
    b->show();
  }
  for (qsizetype i = items.size(); i < buttons.size(); ++i) delete buttons[i];
}

// True when the component has an item list and it was replaced.
bool SetItems(QObject* o, const QStringList& items) {
  if (auto* combo = qobject_cast<QComboBox*>(o)) {
    // The selection is restored when it still exists; -1 (nothing selected) is always below count
    // and stays -1.
    int current = combo->currentIndex();
    combo->clear();
    combo->addItems(items);
    if (current < combo->count()) combo->setCurrentIndex(current);
    return true;
  }
  if (auto* list = qobject_cast<QListWidget*>(o)) {
    int current = list->currentRow();
    list->clear();
    list->addItems(items);
    if (current < list->count()) list->setCurrentRow(current);
    return true;
  }
  if (auto* group = qobject_cast<QGroupBox*>(o)) {
    // Only group boxes without a Qt property named items are treated as radio groups.
    if (group->metaObject()->indexOfProperty("items") < 0) {
      SetRadioItems(group, items);
      return true;
    }
  }
  return false;
}

QStringList ToQStringList(const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& s : items) list << Q(s);
  return list;
}

// Walks every property, inherited ones included; the first case-insensitive match in meta-object
// order wins, and -1 means none.
int FindQtProperty(QObject* o, std::string_view name) {
  const QMetaObject* meta = o->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i)
    if (SameName(QString::fromLatin1(meta->property(i).name()), name)) return i;
  return -1;
}

int ToWholeNumber(const std::string& value) {
  bool ok = false;
  // Blanks are trimmed before parsing, so " 15 " gives 15; the error message quotes the untrimmed
  // value.
  int n = Q(Trim(value)).toInt(&ok);
  if (!ok) throw EConvertError("'" + value + "' is not a valid integer value");
  return n;
}

}  // namespace

TLanguage::TLanguage(QObject* owner) : QObject(owner) { setObjectName(QStringLiteral("Language1")); }

void TLanguage::Translate() {
  // An EConvertError from ApplyEntry stops the run at that entry, and OnAfterTranslation is then
  // not called.
  if (OnBeforeTranslation) OnBeforeTranslation(this);
  TIniFile file(LanguageFile);
  for (const std::string& entry : Properties) {
    // A key absent from the file reads as empty, which ApplyEntry ignores, so the designed text
    // stays.
    if (Trim(entry).empty()) continue;
    std::string value = file.ReadString(kSection, entry, "");
    CutLongValue(value);
    ApplyEntry(entry, std::move(value));
  }
  if (OnAfterTranslation) OnAfterTranslation(this);
}

bool TLanguage::TranslateFor(const std::string& app_path, const std::string& language) {
  if (language == "English") return false;
  // app_path is joined without a separator, so it must already end with one: "/opt/hg/" and
  // "German" give "/opt/hg/German.lng".
  LanguageFile = app_path + language + ".lng";
  Translate();
  return true;
}

void TLanguage::ApplyEntry(std::string_view path_text, std::string value) {
  // Every name before the last dot is a component and the last piece is the property.
  // "frmOptions.tabGen.Caption" resolves frmOptions, then tabGen, then Caption;
  // "frmOptions.Caption" targets the window itself.
  std::string path = Trim(path_text);
  QObject* component = nullptr;
  bool atApplication = true;
  size_t dot;
  while ((dot = path.find('.')) != std::string::npos) {
    std::string name = Trim(std::string_view(path).substr(0, dot));
    if (atApplication) component = FindWindow(name);
    else if (component != nullptr) component = FindComponent(component, name);
    atApplication = false;
    path = Trim(std::string_view(path).substr(dot + 1));
  }
  // A path with no dot never leaves atApplication, names no component, and is skipped.
  if (atApplication || component == nullptr || value.empty()) return;
  const std::string& property = path;

  std::optional<Accessor> text;
  if (SameText(property, "Caption")) text = CaptionOf(component);
  else if (SameText(property, "Hint")) text = HintOf(component);
  bool isItems = SameText(property, "Items");
  int qtProperty = -1;
  // Items on a combo box or list widget skips the Qt property lookup, so these always reach
  // SetItems below.
  if (!text && !(isItems && qobject_cast<QComboBox*>(component)) &&
      !(isItems && qobject_cast<QListWidget*>(component)))
    qtProperty = FindQtProperty(component, property);

  // A QString-typed Qt property is handled like a caption, so OnTranslate sees its present text
  // too.
  if (!text && qtProperty >= 0) {
    QMetaProperty meta = component->metaObject()->property(qtProperty);
    if (meta.metaType().id() == QMetaType::QString)
      text = Accessor{[=] { return meta.read(component).toString(); },
                      [=](const QString& v) { meta.write(component, v); }};
  }

  // OnTranslate may rewrite value in place; the rewritten value is what gets written below.
  if (OnTranslate) {
    std::string current = text ? S(text->get()) : std::string();
    OnTranslate(this, component, value, current, property);
  }

  if (text) {
    text->set(Q(value));
    return;
  }
  std::string separator = Trim(Separator).empty() ? std::string(",") : Separator;
  if (qtProperty >= 0) {
    QMetaProperty meta = component->metaObject()->property(qtProperty);
    // Only int and string-list properties are written from non-text values. Any other type is left
    // unchanged unless the name is Items.
    switch (meta.metaType().id()) {
      case QMetaType::Int: meta.write(component, ToWholeNumber(value)); return;
      case QMetaType::QStringList:
        meta.write(component, ToQStringList(SplitTranslatedItems(value, separator)));
        return;
      default: break;
    }
  }
  // Reached for Items when no text accessor or typed Qt property applied; components without an
  // item list return false and are left alone.
  if (isItems) SetItems(component, ToQStringList(SplitTranslatedItems(value, separator)));
}

std::vector<std::string> SplitTranslatedItems(std::string_view value, std::string_view separator) {
  // "a, b,,c" gives "a", "b", "" and "c". "a,b," gives only "a" and "b", since the empty remainder
  // is dropped. An empty value gives no items.
  std::vector<std::string> items;
  // An empty separator would be found at every position without advancing, so a comma replaces it.
  if (separator.empty()) separator = ",";
  size_t start = 0;
  size_t at;
  while ((at = value.find(separator, start)) != std::string_view::npos) {
    items.push_back(Trim(value.substr(start, at - start)));
    start = at + separator.size();
  }
  std::string rest = Trim(value.substr(start));
  if (!rest.empty()) items.push_back(std::move(rest));
  return items;
}

void SetTranslationName(QWidget* window, const QString& name) { window->setProperty(kTranslationName, name); }

}  // namespace hourglide
