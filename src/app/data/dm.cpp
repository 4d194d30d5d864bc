/*
 * Owns the connection to the server and the data sets, and drives the connection's life from the
 * socket's events. The constructor configures the socket and data sets, DataModuleCreate starts
 * the first attempt, and each successful connection resets the retry delay, posts the hello and
 * options requests, records the login and runs PrepareAfterConnect. Disconnects and errors end in
 * reconnectLater, which schedules the next attempt with a growing delay; errors are handled only
 * after the socket's handler returns, through later(), which queues work on the Qt event loop
 * under FContext. Error boxes appear once until the next connection or until the user types a new
 * address.
 */
#include "app/data/dm.h"

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "app/core/config.h"
#include "app/core/lookup_items.h"
#include "app/core/prompts.h"
#include "common/date_helpers.h"
#include "common/date_time.h"
#include "common/exceptions.h"
#include "common/startup_trace.h"
#include "common/text.h"
#include "datasets/engine/field.h"
#include "datasets/sql/sql_literals.h"
#include "datasets/sql/sql_statements.h"

namespace hourglide {

namespace {
// Sent at each connection; replies with kOptionsMessage carry the options file, and a
// "SaveIniFile" broadcast requests it again.
constexpr int32_t kHelloMessage = 1800;
constexpr int32_t kOptionsMessage = 1700;
// An error code afterSocketError only retries on, never asking the user.
constexpr int kAbortedByLocalSide = 10053;
}  // namespace

TDM::TDM(TConfig& config, TPrompts& prompts, int port)
    : FConfig(config), FPrompts(prompts), FContext(std::make_unique<QObject>()) {
  TLinkClientSocket& s = LinkClientSocket1;
  s.SetPort(port);
  s.ConnectAction = caNone;
  s.SetCompression(acLinkZLib);
  ApplyHourglideSQLSettings(s.SQLSettings());
  s.SetReplyTimeout(config.ReplyTimeout);
  // Megabytes to bytes: 8 becomes 8388608. The cast comes before the shift so a large setting does
  // not overflow int.
  s.SetMaxInflatedSize(static_cast<std::size_t>(config.MaxReplyMB) << 20);
  s.OnConnect = [this](TLinkClientSocket& sender) { LinkClientSocket1Connect(sender); };
  s.OnDisconnect = [this](TLinkClientSocket& sender) { LinkClientSocket1Disconnect(sender); };
  s.OnError = [this](TLinkClientSocket& sender, TErrorEvent kind, int& code) {
    LinkClientSocket1Error(sender, kind, code);
  };
  s.OnCodedMessage = [this](TLinkClientSocket& sender, int32_t id, const std::string& text) {
    LinkClientSocket1CodedMessage(sender, id, text);
  };
  s.OnServerBroadcast = [this](TLinkClientSocket& sender, const std::string& text) {
    LinkClientSocket1ServerBroadcast(sender, text);
  };
  s.OnCustomSQLSyntax = [this](TLinkCustomDataset& sender, TLinkCustomDataset& ds, const std::string& field,
                               std::string& result, bool& handled) {
    LinkClientSocket1CustomSQLSyntax(sender, ds, field, result, handled);
  };
  s.handleException = [this](const std::string& message) { FPrompts.ShowError(message); };
  s.showMessage = [this](const std::string& message) { FPrompts.ShowMessage(message); };

  struct Table {
    TLinkClientDataSet* ds;
    const char* table;
  };
  // These two get no table name; each use assigns its own SQL.
  for (TLinkClientDataSet* ds : {&Qry1, &qryReports}) ds->SetLinkClientSocket(&s);
  for (const Table& t : {Table{&tblUsers, "Users"}, Table{&tblProjects, "Projects"}, Table{&tblTasks, "Tasks"},
                         Table{&tblClients, "Clients"}, Table{&tblEmployees, "Employees"},
                         Table{&tblEmployeeTime, "EmployeeTime"}}) {
    t.ds->SetLinkClientSocket(&s);
    t.ds->SetTableName(t.table);
  }
  // Every data set starts read only with manual updates; recordPresence switches tblUsers to
  // cached updates before writing.
  for (TLinkClientDataSet* ds : {&Qry1, &qryReports, &tblUsers, &tblProjects, &tblTasks, &tblClients,
                                 &tblEmployees, &tblEmployeeTime}) {
    ds->EditMode = "Read Only";
    ds->SetUpdateTarget({}, {}, umManual);
  }
}

TDM::~TDM() {
  // Posted work must not run on a half-destroyed module.
  FContext.reset();
  if (LinkClientSocket1.Active()) {
    try {
      // Caught so that no exception leaves the destructor; the message is shown instead.
      RecordLogout();
    } catch (const std::exception& e) {
      FPrompts.ShowMessage(e.what());
    }
  }
}

void TDM::DataModuleCreate() {
  // TLS and the CA file are set only here; connectTo later changes just the address.
  LinkClientSocket1.SetTLS(FConfig.TLS);
  LinkClientSocket1.SetTLSCAFile(FConfig.TLSCAFile);
  LinkClientSocket1.SetAddress(FConfig.IPAddr);
  setState(TConnectionState::Connecting);
  LinkClientSocket1.SetActive(true);
}

// ---- Connection events ---------------------------------------------------------

void TDM::LinkClientSocket1Connect(TLinkClientSocket& Sender) {
  StartupTrace("connected");
  // Restarts the delay sequence and silences error boxes until the user types an address.
  FReconnect.Reset();
  FQuietFailures = true;
  setState(TConnectionState::Connected);
  Sender.PostCodedMessage(kHelloMessage, "");
  Sender.PostCodedMessage(kOptionsMessage, "");
  RecordLogin();
  StartupTrace("login-recorded");
  if (PrepareAfterConnect) PrepareAfterConnect();
}

void TDM::LinkClientSocket1Disconnect(TLinkClientSocket&) { reconnectLater(); }

void TDM::LinkClientSocket1Error(TLinkClientSocket&, TErrorEvent, int& ErrorCode) {
  const int code = ErrorCode;
  // The code is copied before being cleared because the queued work reads it after this handler
  // has returned.
  ErrorCode = 0;
  // The socket settles (and a reset connection goes inactive) after this
  // handler; the boxes and the retry come once it has.
  later([this, code] { afterSocketError(code); });
}

void TDM::afterSocketError(int code) {
  if (LinkClientSocket1.Active()) return;  // a late error of a connection that is up again
  // FAsking is set while the questions are open; errors queued meanwhile only schedule a retry.
  if (code == kAbortedByLocalSide || FQuietFailures || FAsking) {
    reconnectLater();
    return;
  }
  // After the first failure the status bar tells the story and attempts go
  // on by themselves.
  FQuietFailures = true;
  FAsking = true;
  // The second question is asked only after a yes to the first.
  const bool ask =
      FPrompts.ErrorYesNo(SocketErrorMessage(code, LinkClientSocket1.Address(), LinkClientSocket1.Port())) &&
      FPrompts.ErrorYesNo("Would you like to try a different IP Address?");
  FAsking = false;
  if (ask)
    askForAddress();
  else
    reconnectLater();
}

void TDM::askForAddress() {
  std::string address = FConfig.IPAddr;
  // The current address is the starting text; whatever address then holds is stored in the
  // settings and connected to.
  FPrompts.InputQuery("Enter New IP Address", "Enter the IP address for the server", address);
  FConfig.IPAddr = address;
  FConfig.SaveUserSettings();
  FQuietFailures = false;  // a failure at the new address is worth telling
  FReconnect.Reset();
  connectTo(address);
}

void TDM::connectTo(const std::string& address) {
  // An address cannot change under an active socket: close it first.
  LinkClientSocket1.SetActive(false);
  LinkClientSocket1.SetAddress(address);
  setState(TConnectionState::Connecting);
  LinkClientSocket1.SetActive(true);
}

void TDM::reconnectLater() {
  // With a connection up or under way nothing is scheduled and the delay does not advance.
  if (LinkClientSocket1.Active() || LinkClientSocket1.Connecting()) return;
  // Each call moves the policy to its next delay; Reset in LinkClientSocket1Connect and
  // askForAddress starts it over.
  FRetryDelayMs = FReconnect.NextDelayMs();
  LinkClientSocket1.ScheduleReconnect(FRetryDelayMs);
  setState(TConnectionState::Retrying);
}

void TDM::LinkClientSocket1CodedMessage(TLinkClientSocket&, int32_t MsgID, const std::string& S) {
  if (MsgID == kOptionsMessage) {
    if (!FConfig.DataPath.empty()) std::filesystem::create_directories(FConfig.DataPath);
    const std::string file = FConfig.SharedIniFile();
    // Truncated and written in binary, so the file holds exactly the bytes the server sent.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << S;
    out.close();
    if (!out) throw Exception("Cannot write the options file " + file);
  }
  // Runs for every coded message, not only the options reply.
  FConfig.LoadSharedOptions();
}

void TDM::LinkClientSocket1ServerBroadcast(TLinkClientSocket& Sender, const std::string& S) {
  if (S == "SaveIniFile") Sender.PostCodedMessage(kOptionsMessage, "");
}

void TDM::LinkClientSocket1CustomSQLSyntax(TLinkCustomDataset&, TLinkCustomDataset& DS,
                                           const std::string& FieldName, std::string& TheResult,
                                           bool& Handled) {
  HourglideDateSQLSyntax(DS, FieldName, TheResult, Handled);
}

// ---- Presence record -------------------------------------------------------------

void TDM::RecordLogin() { recordPresence(true); }
void TDM::RecordLogout() { recordPresence(false); }

void TDM::recordPresence(bool login) {
  std::string name = WindowsUserName();
  // Cut to 30 characters before the lookup as well as the store, so a long name always finds its
  // own row.
  if (name.size() > 30) name.resize(30);
  tblUsers.Open();
  try {
    // LoginID is the key of the Users rows written; changes are held until ApplyUpdates.
    tblUsers.SetUpdateTarget({"LoginID"}, "Users", umCached);
    if (tblUsers.Locate("LoginID", Variant(name), {}))
      tblUsers.Edit();
    else
      tblUsers.Append();
    tblUsers.FieldByName("LoginID").SetAsString(name);
    if (login) {
      tblUsers.FieldByName("LastIn").SetAsDateTime(Now());
      // A login clears LastOut; a logout sets LastOut and leaves LastIn as it was.
      tblUsers.FieldByName("LastOut").Clear();
    } else {
      tblUsers.FieldByName("LastOut").SetAsDateTime(Now());
    }
    tblUsers.Post();
    tblUsers.ApplyUpdates(0);
  } catch (...) {
    // Closed on any failure before rethrowing, so the table never stays open.
    tblUsers.Close();
    throw;
  }
  tblUsers.Close();
}

// ---- Login ------------------------------------------------------------------------

std::vector<std::string> TDM::LoadLoginIDs() {
  std::vector<std::string> ids;
  try {
    Qry1.Close();
    // Adds the Administrator row when the database lacks one, so there is always an ID to log in
    // with.
    Qry1.SQL().Assign({"SELECT EmployeeID FROM Employees WHERE EmployeeID = 'Administrator'"});
    Qry1.Open();
    if (Qry1.Eof()) {
      Qry1.Close();
      Qry1.SQL().Assign({"INSERT INTO Employees ([EmployeeID],Name) VALUES('Administrator','Administrator')"});
      Qry1.ParseParams();
      Qry1.ExecSQL();
    }
    Qry1.Close();
    Qry1.SQL().Assign({"SELECT EmployeeID,Name FROM Employees WHERE Active=True"});
    Qry1.Open();
    // Name is selected but only EmployeeID is collected.
    for (; !Qry1.Eof(); Qry1.Next()) ids.push_back(Qry1.FieldByName("EmployeeID").AsString());
    Qry1.Close();
  } catch (const std::exception& e) {
    // On a failure the query is closed and the IDs read before it are returned.
    Qry1.Close();
    FPrompts.ShowMessage(e.what());
  }
  return ids;
}

TLoginCheck TDM::CheckLogin(const std::string& id, const std::string& password) {
  // The server holds the passwords: it checks this one and gives the
  // connection the role of the employee.
  const TLoginReply reply = LinkClientSocket1.Login(id, Trim(password));
  TLoginCheck check;
  switch (reply.Result) {
    case TLoginResult::Accepted:
      check.IDExists = true;
      check.PasswordMatched = true;
      check.Role = reply.Role;
      break;
    case TLoginResult::WrongPassword:
      check.IDExists = true;
      break;
    case TLoginResult::UnknownLogin:
      break;
    case TLoginResult::Refused:
      // Only a refusal fills Message: the server's text, or LoginResultText when the server sent
      // none.
      check.Message = reply.Message.empty() ? LoginResultText(reply.Result) : reply.Message;
      break;
  }
  return check;
}

// ---- Helpers ----------------------------------------------------------------------

void TDM::setState(TConnectionState state) {
  FState = state;
  // FState is set first, so ConnectionState() inside the hook already gives the new state.
  if (OnStateChange) OnStateChange(state);
}

void TDM::later(std::function<void()> work) {
  // A zero delay runs the work from the event loop after the current notification; an exception
  // from it is shown rather than left to escape into the loop.
  QTimer::singleShot(0, FContext.get(), [this, work = std::move(work)] {
    try {
      work();
    } catch (const std::exception& e) {
      FPrompts.ShowError(e.what());
    }
  });
}

}  // namespace hourglide
