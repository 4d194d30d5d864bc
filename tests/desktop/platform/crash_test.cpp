// Crash reports: a child process that crashes leaves a report with named
// frames, the next start finds and shows it; exceptions escaping an event
// handler are shown and the program goes on.
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QUrl>
#include <QUrlQuery>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/exceptions.h"
#include "desktop/platform/crash_handler.h"
#include "desktop/platform/crash_report_dialog.h"
#include "desktop/platform/shell_links.h"
#include "desktop_test_app.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using test::TempDir;
using ::testing::HasSubstr;

// Runs crash_child and waits for it to die.
void Crash(const std::string& folder, const char* how) {
  // The child takes the report folder and the way to die, in the order crash_child reads them.
  QProcess child;
  child.start(CRASH_CHILD_BINARY, {QString::fromStdString(folder), how});
  // Waits up to 60 seconds; a normal exit fails the check and prints the child's error output.
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
}

TEST(CrashReportTest, AFatalSignalLeavesAReportWithNamedFrames) {
  // An empty reason matches any report, so only the throw case checks a reason line. An uncaught
  // exception ends in abort, hence SIGABRT there too.
  struct Case {
    const char* how;
    const char* signal;
    const char* reason;
  } cases[] = {{"segv", "SIGSEGV", ""},
               {"abort", "SIGABRT", ""},
               {"throw", "SIGABRT", "Reason: uncaught exception: The week could not be read.\n"}};
  for (const Case& c : cases) {
    // Each case gets its own folder, so exactly one report can be found.
    TempDir home;
    const std::string folder = CrashReportFolder(home.Path());
    Crash(folder, c.how);
    std::vector<std::string> pending = PendingCrashReports(folder);
    ASSERT_EQ(pending.size(), 1u) << c.how;
    const std::string report = TempDir::Read(pending[0]);
    EXPECT_THAT(report, HasSubstr("Hourglide crash report")) << c.how;
    EXPECT_THAT(report, HasSubstr(c.signal));
    EXPECT_THAT(report, HasSubstr(c.reason));
    // The frames must carry function names, the source file and main, not bare addresses.
    EXPECT_THAT(report, HasSubstr("Stack trace:\n#0 ")) << "the frames were named:\n" << report;
    EXPECT_THAT(report, HasSubstr("in CrashHereForTheReport(int)"));
    EXPECT_THAT(report, HasSubstr("crash_child.cpp:"));
    EXPECT_THAT(report, HasSubstr(" in main at "));
    EXPECT_THAT(report, ::testing::Not(HasSubstr("OnFatalSignal"))) << "the handler's own frames are left out";
  }
}

TEST(CrashReportTest, TheNextStartShowsTheReportOnceAndCanSaveAndMailIt) {
  // The application object must exist before any dialog is built.
  test::DesktopApp();
  TempDir home;
  const std::string folder = CrashReportFolder(home.Path());
  Crash(folder, "segv");
  ASSERT_EQ(PendingCrashReports(folder).size(), 1u);
  const std::string file = PendingCrashReports(folder)[0];

  QString shown;
  // Answers the modal report dialog by keeping its text and closing it.
  test::ModalAnswerer answer([&](QWidget* w) {
    auto* dialog = dynamic_cast<TCrashReportDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    shown = dialog->ReportView()->toPlainText();
    dialog->reject();
  });
  // Returns true when a report was shown. Showing it marks it seen, so a second call finds nothing
  // left.
  EXPECT_TRUE(ShowPendingCrashReports(nullptr, folder));
  EXPECT_THAT(shown.toStdString(), HasSubstr("CrashHereForTheReport"));
  EXPECT_TRUE(PendingCrashReports(folder).empty()) << "shown once";
  EXPECT_FALSE(ShowPendingCrashReports(nullptr, folder));

  TCrashReportDialog dialog(shown, QString::fromStdString(file));
  QString error;
  ASSERT_TRUE(dialog.SaveTo(QString::fromStdString(home.File("saved.txt")), &error)) << error.toStdString();
  EXPECT_EQ(QString::fromStdString(TempDir::Read(home.File("saved.txt"))), shown);
  // Saving into a folder that does not exist must fail and fill in the error text.
  EXPECT_FALSE(dialog.SaveTo(QString::fromStdString(home.File("no/folder/saved.txt")), &error));
  EXPECT_FALSE(error.isEmpty());

  QUrl opened;
  // Swaps the shell opener for one that records the link, and puts the old one back right after
  // the click.
  ShellOpener previous = SetShellOpener([&](const QUrl& url) {
    opened = url;
    return true;
  });
  dialog.MailClick();
  SetShellOpener(previous);
  EXPECT_EQ(opened.scheme(), "mailto");
  EXPECT_EQ(opened.path(), kSupportMailAddress);
  QUrlQuery query(opened);
  EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Hourglide crash report");
  const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
  // Only the start of the report is checked, because the whole encoded link is held to 8000
  // characters.
  EXPECT_TRUE(body.startsWith(shown.left(200))) << body.left(300).toStdString();
  EXPECT_LE(opened.toString(QUrl::FullyEncoded).size(), 8000);
}

TEST(CrashReportTest, OnlyTheNewestShownReportsAreKept) {
  TempDir home;
  // Of 25 reports marked seen, none stays pending and only 20 seen files remain.
  for (int i = 0; i < 25; ++i) {
    const std::string name = home.File("crash-" + std::to_string(1000 + i) + "-1.txt");
    TempDir::Write(name, "report");
    MarkCrashReportSeen(name);
  }
  EXPECT_TRUE(PendingCrashReports(home.Path()).empty());
  int kept = 0;
  for (const auto& e : std::filesystem::directory_iterator(home.Path())) kept += e.path().string().ends_with(".seen.txt");
  EXPECT_EQ(kept, 20);
}

TEST(CrashReportTest, TheStackOfTheCallerIsNamed) {
  // The trace starts from the caller and uses demangled names.
  EXPECT_THAT(CurrentStackTrace(), HasSubstr("CrashReportTest_TheStackOfTheCallerIsNamed_Test::TestBody()"));
}

// An object whose event handler throws.
class Thrower : public QObject {
 public:
  int handled = 0;
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    // Only the first User event throws and later ones are handled normally, so the count shows
    // whether delivery went on.
    if (++handled == 1) throw Exception("The week could not be saved.");
    return true;
  }
};

TEST(GuardedApplicationTest, AnEscapedExceptionIsShownAndTheProgramGoesOn) {
  TGuardedApplication& app = test::DesktopApp();
  Thrower thrower;
  test::MessageBoxCatcher box;
  // Two events are posted and then delivered together, so the second arrives after the first has
  // thrown.
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  QCoreApplication::sendPostedEvents(&thrower, QEvent::User);
  EXPECT_EQ(box.text, "The week could not be saved.");
  EXPECT_EQ(box.title, app.applicationDisplayName());
  EXPECT_EQ(thrower.handled, 2) << "the next event is handled as usual";

  std::vector<std::string> seen;
  auto previous = app.OnException;
  // With a custom handler in place, a throw of something other than std::exception is reported
  // with a null exception pointer.
  app.OnException = [&](QObject* receiver, const std::exception* e) {
    seen.push_back(e != nullptr ? e->what() : "(unknown)");
  };
  struct Odd : QObject {
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) throw 42;
      return QObject::event(e);
    }
  } odd;
  QEvent event(QEvent::User);
  // sendEvent still reports the event as handled once the throw has been caught.
  EXPECT_TRUE(QCoreApplication::sendEvent(&odd, &event));
  // Restored so that later tests get the standard handling.
  app.OnException = previous;
  EXPECT_EQ(seen, std::vector<std::string>{"(unknown)"});
}

}  // namespace
}  // namespace hourglide
