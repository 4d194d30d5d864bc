// The reusable desktop controls: the multi-column drop-down's search by
// typing, the login box's completion, the tip-of-the-day walk, and the
// standard buttons' pictures.
#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <cstdlib>

#include <gtest/gtest.h>

#include "desktop/controls/button_icons.h"
#include "desktop/controls/column_combo_box.h"
#include "desktop/controls/completing_combo_box.h"
#include "desktop/controls/tip_cursor.h"
#include "desktop/controls/tip_of_the_day_dlg.h"

namespace hourglide {
namespace {

std::vector<TColumnComboBox::Item> clients() {
  return {{"", "", ""}, {"ACME", "", "Acme Corporation"}, {"acorn", "", "Acorn Ltd"}, {"GLOBEX", "", "Globex"},
          {"INITECH", "", "Initech"}};
}

TEST(ColumnComboBox, ItemsKeepTheirOrderAndNothingIsSelected) {
  TColumnComboBox box;
  box.SetItems(clients());
  EXPECT_EQ(box.ItemCount(), 5);
  EXPECT_EQ(box.ItemID(3), "GLOBEX");
  EXPECT_EQ(box.ItemDescription(1), "Acme Corporation");
  EXPECT_EQ(box.currentIndex(), -1);
  EXPECT_EQ(box.SelectedID(), "");
}

TEST(ColumnComboBox, TypingSelectsTheFirstIDThatBeginsWithTheTypedText) {
  struct Case {
    const char* typed;
    const char* id;
  } cases[] = {{"a", "ACME"}, {"ac", "ACME"}, {"aco", "acorn"}, {"G", "GLOBEX"}, {"in", "INITECH"}};
  for (const Case& c : cases) {
    TColumnComboBox box;  // a fresh search text
    box.SetItems(clients());
    QTest::keyClicks(&box, c.typed);
    EXPECT_EQ(box.SelectedID(), c.id) << c.typed;
  }
  TColumnComboBox box;
  box.SetItems(clients());
  EXPECT_EQ(box.FindIDPrefix("x"), -1);
  EXPECT_EQ(box.FindIDPrefix(""), -1);
}

// The open list is made on the first drop-down, with the widths set before.
TEST(ColumnComboBox, TheOpenListShowsThreeColumnsAndTypingInItSelects) {
  TColumnComboBox box;
  box.SetColumnWidths(75, 1, 100);
  box.SetItems(clients());
  box.show();
  box.showPopup();
  auto* view = qobject_cast<QTreeView*>(box.view());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view, box.listView());
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->model()->columnCount(), 3);
  EXPECT_EQ(view->columnWidth(0), 75);
  EXPECT_EQ(view->columnWidth(1), 1);
  EXPECT_EQ(view->model()->index(1, 2).data().toString(), "Acme Corporation");
  QTest::keyClicks(view, "gl");
  EXPECT_EQ(box.SelectedID(), "GLOBEX");
  EXPECT_EQ(view->currentIndex().row(), 3);
  box.hidePopup();
}

TEST(CompletingComboBox, CompletesTheTypedTextFromItsItems) {
  TCompletingComboBox box;
  box.addItems({"Administrator", "bjones", "jsmith"});
  box.setEditText("");
  box.show();
  box.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  box.lineEdit()->setFocus();
  QTest::keyClicks(box.lineEdit(), "js");
  EXPECT_EQ(box.currentText(), "jsmith");
}

TEST(TipCursor, StartWrapAndBadStartingNumbers) {
  const std::vector<std::string> tips{"placeholder", "one", "two", "three"};
  struct Case {
    int start;
    int first;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}, {4, 1}, {-2, 1}, {200, 1}};
  for (const Case& c : cases) EXPECT_EQ(TTipCursor(tips, c.start).Current(), c.first) << c.start;
  TTipCursor cursor(tips, 2);
  EXPECT_EQ(cursor.Text(), "two");
  cursor.Next();
  cursor.Next();
  EXPECT_EQ(cursor.Current(), 1);  // wraps past the last tip to tip 1, never to 0
  EXPECT_EQ(TTipCursor({"placeholder"}, 1).Current(), 0);
}

TEST(TipOfTheDayDlg, NextTipAndOKMoveOnAndTheCheckBoxIsReported) {
  TTipOfTheDayDlg dialog({"placeholder", "one", "two", "three"}, 3, true);
  EXPECT_EQ(dialog.windowTitle(), "Tip of the Day");
  EXPECT_EQ(dialog.TipText(), "three");
  EXPECT_TRUE(dialog.chkShowTips()->isChecked());
  EXPECT_EQ(dialog.btnNextTip()->text(), "&Next Tip");
  EXPECT_EQ(dialog.chkShowTips()->text(), "Show Tips at Startup");
  QTest::mouseClick(dialog.btnNextTip(), Qt::LeftButton);
  EXPECT_EQ(dialog.TipText(), "one");
  dialog.chkShowTips()->setChecked(false);
  dialog.open();
  QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.NextTip(), 2);
  EXPECT_FALSE(dialog.ShowAtStart());
}

}  // namespace
}  // namespace hourglide

namespace hourglide {
namespace {

// How far two pictures of one size are apart: the mean difference of their
// channels, 0 to 255.
double meanDifference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
             std::abs(qAlpha(p) - qAlpha(q));
    }
  }
  return sum / (4.0 * a.width() * a.height());
}

// The pictures read at the painted size only are the style's own pictures, in
// every mode a button paints and at the sizes of normal and high-density
// screens (Qt's icon draws some of them from its larger file, hence "about");
// other pictures are the style's icons themselves.
TEST(StandardButtonIcon, PaintsTheStylesPicturesAtEachSizeAndMode) {
  const QImage cancel = QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton).pixmap(16, 16).toImage();
  for (QStyle::StandardPixmap which : {QStyle::SP_DialogOkButton, QStyle::SP_DialogCancelButton,
                                       QStyle::SP_DialogApplyButton, QStyle::SP_DialogSaveButton,
                                       QStyle::SP_DialogHelpButton, QStyle::SP_BrowserReload}) {
    const QIcon ours = StandardButtonIcon(which);
    const QIcon style = QApplication::style()->standardIcon(which);
    for (int size : {16, 32, 24}) {
      for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
        const QImage got = ours.pixmap(QSize(size, size), mode).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage want = style.pixmap(QSize(size, size), mode).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(got.size(), want.size()) << "picture " << which << " at " << size << " pixels, mode " << mode;
        EXPECT_LT(meanDifference(got, want), 6.0) << "picture " << which << " at " << size << " pixels, mode " << mode;
      }
    }
    // A wrong picture is far away.
    if (which != QStyle::SP_DialogCancelButton && which != QStyle::SP_BrowserReload) {
      const QImage got = ours.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
      if (got.size() == cancel.size()) {
        EXPECT_GT(meanDifference(got, cancel.convertToFormat(QImage::Format_ARGB32)), 6.0) << which;
      }
    }
  }
}

}  // namespace
}  // namespace hourglide
