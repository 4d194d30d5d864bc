/*
 * Builds the start-up window: a frameless, always-on-top, white window that frees itself when
 * closed. It holds one raised panel with the hourglass picture on the left and two bold green name
 * labels stacked and vertically centred on the right. After layout it is sized and centred on the
 * primary screen.
 */
#include "app/ui/splash.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/ui/artwork.h"

namespace hourglide {

namespace {
// Makes a bold label at a pixel size, so the size does not follow the point-size scaling of the
// screen, coloured through the WindowText role; the parent owns it.
QLabel* greenLabel(const QString& text, int pixelSize, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f("Arial");
  f.setPixelSize(pixelSize);
  f.setBold(true);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, BrandGreen());
  label->setPalette(pal);
  return label;
}
}  // namespace

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("frmSplash");
  setWindowTitle("Loading Norbeck Hourglide");
  // Closing frees the window, so a caller must not use its pointer after close.
  setAttribute(Qt::WA_DeleteOnClose);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(5);

  auto* picture = new QLabel(panel);
  picture->setObjectName("Image1");
  // The picture gets the window's device pixel ratio so it can be drawn for high-density screens.
  picture->setPixmap(HourglassPicture(120, devicePixelRatioF()));
  auto* maker = greenLabel(QString::fromUtf8("Norbeck\u00AE"), 23, panel);
  maker->setObjectName("Label1");
  auto* product = greenLabel("Hourglide", 35, panel);
  product->setObjectName("Label2");
  product->setAlignment(Qt::AlignCenter);

  auto* names = new QVBoxLayout;
  names->addStretch(1);
  names->addWidget(maker);
  names->addWidget(product);
  names->addStretch(1);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(18, 12, 18, 12);
  row->addWidget(picture);
  row->addSpacing(12);
  row->addLayout(names, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel);
  // Keeps at least 393 by 212 but grows when the layout asks for more.
  resize(QSize(393, 212).expandedTo(sizeHint()));
  // With no primary screen the window keeps its default position.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

}  // namespace hourglide
