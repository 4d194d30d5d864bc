/*
 * Reads passwords and other lines from standard input for the command-line programs, turning
 * terminal echo off while a password is typed. AskPassword saves the terminal settings in
 * file-level state, clears ECHO, and reads through ReadLine. It restores echo before returning, or
 * from a SIGINT or SIGTERM handler. ReadNewPassword asks twice on a terminal and compares the
 * answers; when input is not a terminal it reads one plain line.
 */
#include "common/password_prompt.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

namespace hourglide {

namespace {

// Terminal settings saved by AskPassword; gEchoOff says whether they still have to be put back.
termios gSaved;
bool gEchoOff = false;

void restoreEcho() {
  if (gEchoOff) {
    tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    gEchoOff = false;
  }
}

// Puts echo back, then re-raises the signal with its default action, so the process ends as the
// signal would have ended it.
void onSignal(int signal) {
  restoreEcho();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

// Returns true when any character was read, so an empty line (just "\n") gives true with an empty
// text. Only end of input before any character gives false.
bool ReadLine(std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::getchar()) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  // Drops a CR left by a CR LF line end.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool AskPassword(const std::string& prompt, std::string& password) {
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  // Without terminal settings (input not a terminal), the line is read as it comes, with no echo
  // change and no handlers.
  if (tcgetattr(STDIN_FILENO, &gSaved) == 0) {
    termios quiet = gSaved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // The handlers go in before echo is switched off, so an interrupt at any point after that
    // point finds echo to restore.
    auto oldInt = std::signal(SIGINT, onSignal);
    auto oldTerm = std::signal(SIGTERM, onSignal);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0) gEchoOff = true;
    const bool ok = ReadLine(password);
    restoreEcho();
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    std::fputs("\n", stderr);
    return ok;
  }
  return ReadLine(password);
}

bool ReadNewPassword(std::string& password, std::ostream& err) {
  if (!StdinIsTerminal()) {
    if (!ReadLine(password)) {
      err << "no password on standard input\n";
      return false;
    }
    return true;
  }
  std::string again;
  if (!AskPassword("New password: ", password) || !AskPassword("Repeat the new password: ", again)) {
    err << "no password given\n";
    return false;
  }
  if (password != again) {
    err << "the two passwords differ; nothing changed\n";
    return false;
  }
  return true;
}

}  // namespace hourglide
