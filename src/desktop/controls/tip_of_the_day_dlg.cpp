/*
 * Lays out the tip dialog and drives it through a TTipCursor. The constructor builds the tip
 * panel, the check box and the buttons, and connects Next Tip and OK to advance the cursor. It
 * then shows the starting tip. The accessors let the caller read the cursor and the check box
 * after the dialog closes.
 */
#include "desktop/controls/tip_of_the_day_dlg.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "desktop/controls/tip_cursor.h"

namespace hourglide {

TTipOfTheDayDlg::TTipOfTheDayDlg(std::vector<std::string> tips, int startingTip, bool showAtStart, QWidget* parent)
    : QDialog(parent), FCursor(std::make_unique<TTipCursor>(std::move(tips), startingTip)) {
  setObjectName("TipOfTheDayDlg");
  setWindowTitle("Tip of the Day");

  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  // The panel takes the base colour of text fields, which sets the tip apart from the dialog's
  // background.
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  panel->setPalette(pal);

  auto* icon = new QLabel(panel);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40));
  icon->setAlignment(Qt::AlignTop);
  auto* heading = new QLabel("Did you know...", panel);
  QFont bold = heading->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  heading->setFont(bold);
  FText = new QLabel(panel);
  FText->setObjectName("lblTip");
  FText->setWordWrap(true);
  FText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The minimum size keeps room for a wrapped tip of several lines, so a longer tip does not make
  // the dialog jump in size.
  FText->setMinimumSize(320, 90);

  auto* textColumn = new QVBoxLayout;
  textColumn->addWidget(heading);
  textColumn->addWidget(FText, 1);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->addWidget(icon);
  panelLayout->addLayout(textColumn, 1);

  FShow = new QCheckBox("Show Tips at Startup", this);
  FShow->setChecked(showAtStart);
  FNext = new QPushButton("&Next Tip", this);
  FOK = new QPushButton("OK", this);
  // Enter presses OK.
  FOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FShow);
  buttons->addStretch(1);
  buttons->addWidget(FNext);
  buttons->addWidget(FOK);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel, 1);
  layout->addLayout(buttons);

  connect(FNext, &QPushButton::clicked, this, [this] {
    FCursor->Next();
    showTip();
  });
  // OK moves on before accepting, so NextTip read afterwards gives the tip after the one shown:
  // tip 3 of 5 gives 4, and tip 5 of 5 gives 1.
  connect(FOK, &QPushButton::clicked, this, [this] {
    FCursor->Next();
    accept();
  });
  showTip();
}

TTipOfTheDayDlg::~TTipOfTheDayDlg() = default;

bool TTipOfTheDayDlg::ShowAtStart() const { return FShow->isChecked(); }
int TTipOfTheDayDlg::NextTip() const { return FCursor->Current(); }
// Returns the same value as NextTip; read before OK it is the tip on screen.
int TTipOfTheDayDlg::CurrentTip() const { return FCursor->Current(); }
QString TTipOfTheDayDlg::TipText() const { return FText->text(); }

void TTipOfTheDayDlg::showTip() { FText->setText(QString::fromStdString(FCursor->Text())); }

}  // namespace hourglide
