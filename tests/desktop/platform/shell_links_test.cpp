// Opening web pages and mails: the desktop gets the address; a failure and a
// declined confirmation return false, the failure with its message box.
#include <QAbstractButton>
#include <QMessageBox>
#include <QUrl>

#include <gtest/gtest.h>

#include "desktop/platform/shell_links.h"
#include "desktop_test_app.h"

namespace hourglide {
namespace {

// Replaces the desktop opener with a recorder whose result is `succeed`. The previous opener is
// kept and restored in TearDown, so the replacement does not outlive the test.
struct ShellLinksTest : ::testing::Test {
  std::vector<QString> opened;
  bool succeed = true;
  ShellOpener previous;
  void SetUp() override {
    test::DesktopApp();
    previous = SetShellOpener([this](const QUrl& url) {
      opened.push_back(url.toString(QUrl::FullyEncoded));
      return succeed;
    });
  }
  void TearDown() override { SetShellOpener(previous); }
};

// Clicks the button of the given role in the next message box.
test::ModalAnswerer Answer(QMessageBox::StandardButton button) {
  // The answerer is returned as a prvalue, so no copy is made. This matters because its timer
  // callback captures `this`. A failing ASSERT here ends only the callback, not the test.
  return test::ModalAnswerer([button](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Connect to the Internet now?");
    box->button(button)->click();
  });
}

// Without confirmation no message box appears, and both targets reach the opener unchanged,
// including the encoded mail subject.
TEST_F(ShellLinksTest, TargetsGoToTheDesktopAsWritten) {
  EXPECT_TRUE(OpenShellTarget(kProductWebPage, false));
  EXPECT_TRUE(OpenShellTarget(std::string("mailto:") + kSupportMailAddress + "?subject=Hourglide%20question", false));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], kProductWebPage);
  EXPECT_EQ(QUrl(opened[1]).scheme(), "mailto");
  EXPECT_TRUE(opened[1].contains("subject=Hourglide%20question"));
}

// When the opener reports failure, a message box with the launch error appears and the call
// returns false. The opener is still called exactly once.
TEST_F(ShellLinksTest, AFailureShowsTheLaunchErrorAndReturnsFalse) {
  succeed = false;
  test::MessageBoxCatcher box;
  EXPECT_FALSE(OpenShellTarget(kMakerWebSite, false));
  EXPECT_EQ(box.text, "Launch Error");
  EXPECT_EQ(box.title, "Could not start your Internet browser");
  EXPECT_EQ(opened.size(), 1u);
}

// Each answerer lives in its own block, so its timer stops before the next call. Declining returns
// false without calling the opener; accepting opens the target once.
TEST_F(ShellLinksTest, ConfirmationComesFirst) {
  {
    auto no = Answer(QMessageBox::No);
    EXPECT_FALSE(OpenShellTarget(kMakerWebSite, true));
    EXPECT_EQ(no.Answered(), 1);
  }
  EXPECT_TRUE(opened.empty());
  {
    auto yes = Answer(QMessageBox::Yes);
    EXPECT_TRUE(OpenShellTarget(kMakerWebSite, true));
  }
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace hourglide
