#pragma once
// TDM, the data module: owns the one connection to Hourglide Server and every
// data set of the program, holds the short conversation with the server at
// each connection (hello, options file, presence record), stores the options
// file the server pushes, and keeps the connection alive: a lost or failed
// connection is retried by itself, 2 s after the loss and then less often,
// while the status hook tells the window what is going on.
//
// Questions and errors for the user go through TPrompts; the main window
// provides PrepareAfterConnect, which runs after each connection.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/connection_rules.h"
#include "app/core/login_rules.h"
#include "datasets/client/link_client_dataset.h"
#include "serverlink/client/link_client_socket.h"

class QObject;

namespace hourglide {

class TConfig;
class TPrompts;

enum class TConnectionState { Connecting, Connected, Retrying };

class TDM {
 public:
  static constexpr int kDefaultPort = 9000;

  // Creates the connection and the data sets; nothing is sent before
  // DataModuleCreate.
  TDM(TConfig& config, TPrompts& prompts, int port = kDefaultPort);
  // DataModule1Destroy: records the logout while the connection exists.
  ~TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  // Sets the server address from the configuration and starts connecting;
  // the outcome arrives later through the event loop.
  void DataModuleCreate();

  // ---- Handlers of the connection's events --------------------------------
  void LinkClientSocket1Connect(TLinkClientSocket& Sender);
  void LinkClientSocket1Disconnect(TLinkClientSocket& Sender);
  void LinkClientSocket1Error(TLinkClientSocket& Sender, TErrorEvent ErrorEvent, int& ErrorCode);
  void LinkClientSocket1CodedMessage(TLinkClientSocket& Sender, int32_t MsgID, const std::string& S);
  void LinkClientSocket1ServerBroadcast(TLinkClientSocket& Sender, const std::string& S);
  void LinkClientSocket1CustomSQLSyntax(TLinkCustomDataset& Sender, TLinkCustomDataset& DS,
                                        const std::string& FieldName, std::string& TheResult, bool& Handled);

  // ---- Presence record -----------------------------------------------------
  // The row of the operating-system account in Users: LastIn now and
  // LastOut cleared at each connection, LastOut now at the end.
  void RecordLogin();
  void RecordLogout();

  // ---- Login ----------------------------------------------------------------
  // The IDs the login dialog offers; creates the administrator on a database
  // without one. Errors are shown; the IDs read so far are returned.
  std::vector<std::string> LoadLoginIDs();
  // Asks the server whether `id` may log in with `password` (trimmed of
  // blanks and control characters at both ends); an accepted login gives the
  // connection its role on the server. Server errors propagate.
  TLoginCheck CheckLogin(const std::string& id, const std::string& password);

  // ---- State for the window ------------------------------------------------
  TConnectionState ConnectionState() const { return FState; }
  // Seconds until the next attempt while Retrying.
  int RetryDelaySeconds() const { return FRetryDelayMs / 1000; }
  // Called on every change of ConnectionState.
  std::function<void(TConnectionState state)> OnStateChange;
  // The main window's set-up after each connection.
  std::function<void()> PrepareAfterConnect;

  TConfig& Config() { return FConfig; }
  TPrompts& Prompts() { return FPrompts; }

  TLinkClientSocket LinkClientSocket1;
  TLinkClientDataSet Qry1{"Qry1"};
  TLinkClientDataSet qryReports{"qryReports"};
  TLinkClientDataSet tblUsers{"tblUsers"};
  TLinkClientDataSet tblProjects{"tblProjects"};
  TLinkClientDataSet tblTasks{"tblTasks"};
  TLinkClientDataSet tblClients{"tblClients"};
  TLinkClientDataSet tblEmployees{"tblEmployees"};
  TLinkClientDataSet tblEmployeeTime{"tblEmployeeTime"};

 private:
  void recordPresence(bool login);
  void afterSocketError(int code);
  void askForAddress();
  void reconnectLater();
  void connectTo(const std::string& address);
  void setState(TConnectionState state);
  // Runs `work` from the event loop once the current notification is over.
  void later(std::function<void()> work);

  TConfig& FConfig;
  TPrompts& FPrompts;
  std::unique_ptr<QObject> FContext;  // owner of the posted work; dies with the module
  TReconnectPolicy FReconnect;
  TConnectionState FState = TConnectionState::Connecting;
  int FRetryDelayMs = 0;
  // The boxes of a failed connection appear only until the client has been
  // connected or has shown them once, and again for an address the user typed.
  bool FQuietFailures = false;
  bool FAsking = false;           // the error boxes are open
};

}  // namespace hourglide
