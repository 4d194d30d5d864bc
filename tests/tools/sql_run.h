#pragma once
// Runs hourglide-sql (HOURGLIDE_SQL_BINARY) to its end for the tool's tests.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>

#include "support/qt_test_app.h"

namespace hourglide::test {

struct SqlRun {
  int status = -1;  // -1: it did not start, crashed or did not end within a minute
  std::string out, err;
};

// input goes to standard input; password is HOURGLIDE_PASSWORD of the run
// (none when null).
inline SqlRun RunSql(const QStringList& args, const std::string& input = {}, const char* password = nullptr) {
  TestApp();
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("HOURGLIDE_PASSWORD");
  if (password) env.insert("HOURGLIDE_PASSWORD", password);
  p.setProcessEnvironment(env);
  p.start(HOURGLIDE_SQL_BINARY, args);
  SqlRun r;
  if (!p.waitForStarted(10000)) return r;
  if (!input.empty()) p.write(input.data(), static_cast<qint64>(input.size()));
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

}  // namespace hourglide::test
