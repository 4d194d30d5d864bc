/*
 * Holds the start-up tip texts as one list whose index is the tip's number, with a placeholder at
 * position 0.
 */
#include "app/core/tips.h"

namespace hourglide {

const std::vector<std::string>& StartupTips() {
  // A function-local static is built on the first call only, and C++ runs that construction
  // exactly once even when several threads call at the same time; every caller then reads the same
  // vector.
  static const std::vector<std::string> tips = {
      "(no tip)",
      "Each line of the week grid is one client, project and task. Pick them from the drop-down "
      "lists in the first three columns: type the first letters of an ID to jump to it.",
      "Press Tab in a client, project or task list to keep your choice and move on to the next cell.",
      "Right-click the grid to add a row below the one you clicked, or to delete a row you no longer need.",
      "Choosing a project narrows the task list to that project's own tasks, if it has any.",
      "Save often: \"Save\" (Alt+S) replaces the unapproved entries of the week shown with the grid's "
      "hours. Approved entries stay as they are.",
      "Managers and administrators can pick any employee in the \"Employee\" list and approve the week "
      "shown with \"Approve\".",
      "\"Log Out\" (Ctrl+O) hands the program over to a colleague without closing it; whoever logs in "
      "next sees the own week.",
      "The lines you enter every week can come from a default sheet: set it up once under View, "
      "Configuration, and an empty week starts with those lines.",
      "View, Reports (Alt+R) prints and exports time reports. A plain user's reports cover the own "
      "entries only.",
      "If the server goes away, the status bar says so and Hourglide reconnects by itself; you are "
      "then asked to log in again.",
      "Pick any day in the week start box: the calendar drop-down opens with Alt+Down.",
      "Press F1 in any window to open the help page about it.",
  };
  // The vector holds 13 entries: the placeholder and twelve tips. Adjacent string literals are
  // joined into one entry, which is why some tips span two source lines.
  return tips;
}

}  // namespace hourglide
