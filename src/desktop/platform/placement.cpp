#include "desktop/platform/placement.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "common/ini_file.h"

namespace hourglide {

namespace {

// How much of a window must show for the user to grab and move it.
constexpr int kGrabWidth = 64;
constexpr int kGrabHeight = 24;

void FormUnassigned() {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Form unassigned."),
                  QMessageBox::Ok);
  box.exec();
}

QList<QRect> AvailableScreens() {
  QList<QRect> rects;
  for (QScreen* s : QGuiApplication::screens()) rects << s->availableGeometry();
  return rects;
}

QRect PrimaryScreen() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s != nullptr ? s->availableGeometry() : QRect();
}

int ClampToInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, -1'000'000, 1'000'000));
}

}  // namespace

QRect PlaceOnScreens(const QRect& stored, const QList<QRect>& screens, const QRect& primary) {
  for (const QRect& screen : screens) {
    QRect shown = stored.intersected(screen);
    // The top edge must be on the screen too: a title bar above the screen's
    // top cannot be grabbed.
    if (shown.width() >= std::min(kGrabWidth, stored.width()) &&
        shown.height() >= std::min(kGrabHeight, stored.height()) && stored.top() >= screen.top() &&
        stored.top() <= screen.bottom())
      return stored;
  }
  if (primary.isEmpty()) return stored;
  QSize size = stored.size().boundedTo(primary.size());
  QRect moved(QPoint(0, 0), size);
  moved.moveCenter(primary.center());
  return moved;
}

void RestorePlacement(QWidget* window, const std::string& ini_file) {
  if (window == nullptr) {
    FormUnassigned();
    return;
  }
  const TIniFile ini(ini_file);
  const std::string section = window->objectName().toStdString();
  const bool maximized = window->isMaximized();
  const QRect current = maximized ? window->normalGeometry() : window->geometry();
  QRect stored(ClampToInt(ini.ReadInteger(section, "Left", current.left())),
               ClampToInt(ini.ReadInteger(section, "Top", current.top())),
               std::max(1, ClampToInt(ini.ReadInteger(section, "Width", current.width()))),
               std::max(1, ClampToInt(ini.ReadInteger(section, "Height", current.height()))));
  const bool wantMaximized = ini.ReadBool(section, "Maximized", maximized);

  if (!ini.SectionExists(section)) return;  // the designed placement stays
  QRect placed = PlaceOnScreens(stored, AvailableScreens(), PrimaryScreen());
  if (wantMaximized) {
    // The normal bounds first, so that un-maximising returns there and the
    // window maximises on the screen it belongs to.
    if (window->isMaximized()) window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    window->setGeometry(placed);
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return;
  }
  if (window->isMaximized()) window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
  window->setGeometry(placed);
}

void SavePlacement(QWidget* window, const std::string& ini_file) {
  if (window == nullptr) {
    FormUnassigned();
    return;
  }
  const bool maximized = window->isMaximized();
  // While maximised, geometry() is the screen; the bounds worth keeping are
  // those the window returns to.
  QRect r = maximized ? window->normalGeometry() : window->geometry();
  if (maximized && r.isEmpty()) r = window->geometry();
  TIniFile ini(ini_file);
  const std::string section = window->objectName().toStdString();
  ini.BeginUpdate();
  ini.WriteInteger(section, "Height", r.height());
  ini.WriteInteger(section, "Left", r.left());
  ini.WriteInteger(section, "Top", r.top());
  ini.WriteInteger(section, "Width", r.width());
  ini.WriteBool(section, "Maximized", maximized);
  ini.EndUpdate();
}

}  // namespace hourglide
