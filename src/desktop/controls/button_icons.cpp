/*
 * Builds icons for the standard dialog buttons that load one picture from Qt's built-in style
 * resources, and only at the size it is asked for. StandardButtonIcon chooses between the style's
 * own icon and a TButtonIconEngine. When the engine paints, it asks pixmap for a picture at
 * device-pixel size. pixmap looks in its list of pictures already made, keyed by size and mode. On
 * a miss, make reads the nearest resource, scales it down and lets the style derive the look for
 * the other modes.
 */
#include "desktop/controls/button_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>

#include <iterator>
#include <utility>
#include <vector>

namespace hourglide {

namespace {

// The pictures Qt's built-in styles draw for these buttons, in its resources
// at 16, 32 and 128 pixels.
const char* resourceName(QStyle::StandardPixmap which) {
  switch (which) {
    case QStyle::SP_DialogOkButton: return "ok";
    case QStyle::SP_DialogCancelButton: return "cancel";
    case QStyle::SP_DialogApplyButton: return "apply";
    case QStyle::SP_DialogSaveButton: return "save";
    case QStyle::SP_DialogHelpButton: return "help";
    // Other pictures have no resource here; nullptr makes StandardButtonIcon return the style's
    // own icon.
    default: return nullptr;
  }
}

constexpr int kSizes[] = {16, 32, 128};

class TButtonIconEngine : public QIconEngine {
 public:
  TButtonIconEngine(QStyle::StandardPixmap which, const char* name) : FWhich(which), FName(name) {}

  QIconEngine* clone() const override { return new TButtonIconEngine(*this); }
  QString key() const override { return QStringLiteral("TButtonIconEngine"); }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    // Requests beyond the largest picture are clamped to it in each direction, e.g. 200x40 becomes
    // 128x40.
    const int largest = kSizes[std::size(kSizes) - 1];
    return size.boundedTo(QSize(largest, largest));
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // Asking for device pixels keeps the picture sharp on dense screens: a 16x16 rect at ratio 2
    // asks for 32x32, and setting the ratio on the result lets drawPixmap fit it back into the
    // 16x16 rect.
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
    QPixmap picture = pixmap(rect.size() * ratio, mode, state);
    picture.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, picture);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    // The key is the exact size and mode, so each combination is made once and then kept for the
    // engine's life; clone copies the kept pictures too.
    for (const auto& [key, picture] : FMade)
      if (key.first == size && key.second == mode) return picture;
    QPixmap picture = make(size, mode);
    FMade.emplace_back(std::make_pair(size, mode), picture);
    return picture;
  }

 private:
  // The smallest picture whose size covers the area asked for (else the
  // largest), scaled down to fit, never up; other modes drawn from it by the
  // style, as Qt's icons do.
  QPixmap make(const QSize& size, QIcon::Mode mode) const {
    // Compares areas: a 20x20 request wants 400 pixels, 16*16 = 256 is too few, 32*32 = 1024
    // covers it, so the 32-pixel picture is read and then scaled down to 20x20.
    const qint64 wanted = qint64(size.width()) * size.height();
    int nominal = kSizes[std::size(kSizes) - 1];
    for (int s : kSizes) {
      if (qint64(s) * s >= wanted) {
        nominal = s;
        break;
      }
    }
    QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-%1-%2.png")
                            .arg(QLatin1String(FName))
                            .arg(nominal));
    QPixmap picture = QPixmap::fromImage(reader.read());
    // An unreadable resource falls back to the style's own icon at the same size and mode.
    if (picture.isNull()) return QApplication::style()->standardIcon(FWhich).pixmap(size, mode);
    QSize fitted = picture.size();
    // Only a picture larger than the request is shrunk, keeping its aspect ratio; a smaller one
    // keeps its size.
    if (fitted.width() > size.width() || fitted.height() > size.height()) fitted.scale(size, Qt::KeepAspectRatio);
    if (fitted != picture.size()) picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (mode != QIcon::Normal) {
      QStyleOption option;
      option.palette = QGuiApplication::palette();
      const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, picture, &option);
      if (!generated.isNull()) picture = generated;
    }
    return picture;
  }

  QStyle::StandardPixmap FWhich;
  const char* FName;
  // Pictures made so far, searched linearly by pixmap.
  std::vector<std::pair<std::pair<QSize, QIcon::Mode>, QPixmap>> FMade;
};

// The resource pictures are used only when no icon theme is set and the style is Fusion or
// Windows.
bool builtInStylePictures() {
  if (!QIcon::themeName().isEmpty()) return false;
  const QString style = QApplication::style()->name();
  return style.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 ||
         style.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QIcon StandardButtonIcon(QStyle::StandardPixmap which) {
  const char* name = resourceName(which);
  if (name == nullptr || !builtInStylePictures()) return QApplication::style()->standardIcon(which);
  return QIcon(new TButtonIconEngine(which, name));
}

}  // namespace hourglide
