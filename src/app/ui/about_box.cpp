/*
 * Builds the about dialog: a white window with the drawn hourglass on the left, the product names,
 * the version and build lines, a clickable web-site link, a sunken rule and a centred default OK
 * button. The constructor only lays out the widgets. The version and build labels are filled, and
 * the window is centred on the primary screen, each time the dialog is shown.
 */
#include "app/ui/about_box.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/ui/artwork.h"
#include "app/ui/desktop_hooks.h"
#include "desktop/platform/shell_links.h"

namespace hourglide {

namespace {
// The version is shown with two decimals, so 1.0 reads "Version 1.00".
constexpr double kVersion = 1.0;
const char* const kBuild = "1.000";
}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle("About Norbeck Hourglide");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
  QFont f("Arial");
  f.setPixelSize(15);  // Arial 11 points
  f.setBold(true);
  setFont(f);

  auto* picture = new QLabel(this);
  picture->setObjectName("ProgramIcon");
  // The picture is drawn at the dialog's device pixel ratio so the 96-pixel hourglass stays sharp
  // on scaled screens.
  picture->setPixmap(HourglassPicture(96, devicePixelRatioF()));
  auto* maker = new QLabel(QString::fromUtf8("Norbeck\u00AE"), this);
  maker->setObjectName("ProductName");
  auto* product = new QLabel("Hourglide", this);
  product->setObjectName("lblHourglide");
  FVersion = new QLabel(this);
  FVersion->setObjectName("Version");
  FBuild = new QLabel(this);
  FBuild->setObjectName("lblBuild");
  auto* link = new QLabel(this);
  link->setObjectName("lblWebSite");
  link->setText(QString("<a href=\"%1\" style=\"color: navy;\">%1</a>").arg(kMakerWebSite));
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // The label opens nothing itself; an activated link's URL is passed to OpenShellLink.
  connect(link, &QLabel::linkActivated, this, [this](const QString& url) { OpenShellLink(this, url); });
  auto* bevel = new QFrame(this);
  bevel->setObjectName("Bevel1");
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  FOK = new QPushButton("OK", this);
  FOK->setObjectName("OKButton");
  FOK->setDefault(true);
  connect(FOK, &QPushButton::clicked, this, &QDialog::accept);

  auto* grid = new QGridLayout;
  // The picture spans the four text rows and sits at their top, while column 1 takes all the extra
  // width.
  grid->addWidget(picture, 0, 0, 4, 1, Qt::AlignTop);
  grid->addWidget(maker, 0, 1);
  grid->addWidget(product, 1, 1);
  grid->addWidget(FVersion, 2, 1);
  grid->addWidget(FBuild, 3, 1);
  grid->setColumnStretch(1, 1);
  grid->setHorizontalSpacing(18);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 10);
  layout->addLayout(grid);
  layout->addWidget(link);
  layout->addWidget(bevel);
  layout->addWidget(FOK, 0, Qt::AlignHCenter);
  // The dialog is at least 373 by 244, or larger if the layout needs more room.
  resize(QSize(373, 244).expandedTo(sizeHint()));
}

void TAboutBox::showEvent(QShowEvent* event) {
  FVersion->setText(QString("Version %1").arg(kVersion, 0, 'f', 2));
  FBuild->setText(QString("Build %1").arg(kBuild));
  // Centring uses the screen's available area. Without a primary screen the dialog stays where it
  // is.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

}  // namespace hourglide
