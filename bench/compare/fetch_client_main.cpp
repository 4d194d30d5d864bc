// hourglide-compare-fetch: the result fetch through the client library, the
// way the desktop client reads rows: a TLinkClientDataSet on a
// TLinkClientSocket opens the statement, and First/Next walk every row reading
// every field (texts as strings, the date as a date-time, hours as a float,
// approved as a boolean). The fields are looked up once per open, as libpq's
// columns are addressed by number on the other side.
//
// --rows N fetches in packets of N rows (RowsToReturn, AutoFetchPackets): the
// data set asks for the next packet when the walk reaches the end of the
// rows it holds. The default, -1, fetches the whole result at once.
//
//   hourglide-compare-fetch --host H --port P [--reps 5] [--rows N]
#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare_data.h"
#include "compare_options.h"
#include "datasets/field.h"
#include "datasets/link_client_dataset.h"
#include "serverlink/event_wait.h"
#include "serverlink/link_client_socket.h"
#include "week_cycle.h"

using namespace hourglide;
using namespace hourglide::bench;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  try {
    const CommandLine line = parseCommandLine(argc, argv);
    const std::string host = line.text("host", "127.0.0.1");
    const int port = int(line.number("port", 9000));
    const int reps = int(line.number("reps", 5));
    const int dump = int(line.number("dump", 0));  // print the first rows, to check the reading
    const int packetRows = int(line.number("rows", -1));

    TLinkClientSocket socket;
    socket.SetAddress(host);
    socket.SetPort(port);
    socket.SetActive(true);
    ServeEventsUntil([&] { return socket.Active() || !socket.Connecting(); }, 10000);
    if (!socket.Active())
      throw std::runtime_error("cannot connect to " + host + ":" + std::to_string(port));

    TLinkClientDataSet ds("Qry1");
    ds.SetLinkClientSocket(&socket);
    ds.SQL().Assign({fetchSelect()});
    ds.RowsToReturn = packetRows;
    ds.AutoFetchPackets = true;

    std::vector<double> ms;
    long long rowsRead = 0, checksum = 0;
    std::string employee, client, project, task, comments;
    for (int r = 0; r < reps; ++r) {
      const auto start = std::chrono::steady_clock::now();
      ds.Open();
      TField& fEmployee = ds.FieldByName("EmployeeID");
      TField& fDate = ds.FieldByName("Date");
      TField& fClient = ds.FieldByName("ClientID");
      TField& fProject = ds.FieldByName("ProjectID");
      TField& fTask = ds.FieldByName("TaskID");
      TField& fHours = ds.FieldByName("Hours");
      TField& fComments = ds.FieldByName("Comments");
      TField& fApproved = ds.FieldByName("Approved");
      long long n = 0;
      for (ds.First(); !ds.Eof(); ds.Next()) {
        employee = fEmployee.AsString();
        const int32_t day = int32_t(std::floor(fDate.AsDateTime()));
        client = fClient.AsString();
        project = fProject.AsString();
        task = fTask.AsString();
        const double hours = fHours.AsFloat();
        comments = fComments.AsString();
        const bool approved = fApproved.AsBoolean();
        if (n < dump)
          std::fprintf(stderr, "%s|%d|%s|%s|%s|%g|%s|%d\n", employee.c_str(), day, client.c_str(),
                       project.c_str(), task.c_str(), hours, comments.c_str(), int(approved));
        checksum += day + int(hours * 2) + approved + employee.size() + client.size() +
                    project.size() + task.size() + comments.size();
        ++n;
      }
      ds.Close();
      ms.push_back(msSince(start));
      rowsRead = n;
    }
    printFetchResult(rowsRead, checksum, ms);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hourglide-compare-fetch: %s\n", e.what());
    return 1;
  }
  return 0;
}
