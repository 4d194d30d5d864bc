#pragma once
// TLinkClientSocket: the one connection between the client and Hourglide
// Server. It opens and closes the TCP connection over Qt's non-blocking
// QTcpSocket, reports state and socket errors through its events, frames,
// compresses and dispatches the messages, keeps the data set registry, the
// pending server error and the reply wait, and carries the SQL settings the
// data sets use.
//
// Everything runs on the thread that owns the object, with a running Qt
// event loop for the notifications outside a reply wait. Exceptions raised
// while a notification is handled (by the connection or by an event handler)
// are caught at the notification's entry and passed to handleException.
//
// Socket errors carry Windows Sockets numbers, mapped from Qt's socket
// errors: 10053 connection aborted, 10054 connection reset by the peer,
// 10061 refused, 10065 network or host unreachable, 10060 timed out, 11001
// host not found, 10048 address in use, 10013 access denied, 10055 no
// resources, 10050 anything else. A peer that closes the connection in order
// gives a disconnect notification, not an error. Over TLS, a server
// certificate that does not verify gives 12045 and any other failed
// handshake 12157 (the WinINet numbers of an untrusted certificate authority
// and a secure channel error); LastErrorText says what went wrong.
//
// Not provided: the blocking client type (ctBlocking), the HTTP tunnelling
// transports and SOCKS proxies, the LZRW1/KH compression and the self-update
// of the client program (client upgrade replies and the upgrade program of
// server information code 15 are ignored: a program sent by a server is never
// saved or started).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "serverlink/codec/link_tokens.h"
#include "serverlink/codec/link_compress.h"
#include "serverlink/codec/link_login.h"
#include "serverlink/client/link_message_stack.h"
#include "serverlink/codec/link_param_list.h"
#include "serverlink/client/link_smart_wait.h"
#include "serverlink/codec/link_sql_settings.h"

class QTcpSocket;
class QTimer;

namespace hourglide {

class TLinkStringLine;
class TLinkParamItem;
class TLinkCustomDataset;  // the data set layer's in-memory data set
class LinkDataSetReceiver;

enum TClientType { ctNonBlocking, ctBlocking };
enum TConnectAction { caNone, caUseDesignAddress, caFastConnect, caFastConnectCombo, caCustomConnect };
enum TLinkLoginType { ltLoginDlg, ltLoginNoDlg, ltNoChallenge };
enum TClientAnchorStatus {
  TACNoAnchor,
  TACConnectedToAnchor,
  TACConnectedToServer,
  TACDisconnectedFromAnchor,
  TACDisconnectedFromServer,
  TAAnchorReDirect,
};
enum TErrorEvent { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept, eeLookup };

// Socket error numbers of a TLS connection that could not be made.
constexpr int kTLSCertificateError = 12045;
constexpr int kTLSError = 12157;

// SQLErrorHandling is a set of these bits.
enum TSQLErrorHandlingFlag : uint8_t { seToStatusBar = 1, seAsExceptions = 2 };

// Select options (TLinkSelectSQLOptions), sent as the sum of their values.
enum TLinkSelectSQLOption : int32_t {
  soFetchMemos = 1,
  soFetchBlobs = 2,
  soPackets = 4,
  soFieldProperties = 8,
  soAlternateSQL = 16,
  soCompress = 32,
  soIgnoreAutoIncrement = 64,
  soExecStoredProc = 128,
  soFetchBytes = 256,
  SoDelayed = 512,
};


// Where the connection shows its status text and SQL errors, when the
// application attaches one (a GUI status bar behind it).
class LinkStatusBar {
 public:
  virtual ~LinkStatusBar() = default;
  virtual void showConnectStatus(const std::string& text) = 0;  // simple text or first panel
  virtual void showSQLError(const std::string& text) = 0;       // second panel
};

class TLinkClientSocket {
 public:
  // Event types: the first argument is the connection; values a handler may
  // change are references.
  using TNotifyEvent = std::function<void(TLinkClientSocket& Sender)>;
  using TSocketErrorEvent =
      std::function<void(TLinkClientSocket& Sender, TErrorEvent ErrorEvent, int& ErrorCode)>;
  using TTextEvent = std::function<void(TLinkClientSocket& Sender, const std::string& S)>;
  using TCodedMessageEvent =
      std::function<void(TLinkClientSocket& Sender, int32_t MsgID, const std::string& S)>;
  using TCodedStreamEvent =
      std::function<void(TLinkClientSocket& Sender, int32_t MsgID, const std::string& MS)>;
  using TParamListEvent =
      std::function<void(TLinkClientSocket& Sender, int32_t MsgID, TLinkParamList& Params)>;
  using TCustomSQLErrorEvent = std::function<void(TLinkClientSocket& Sender, TLinkParamList& Params)>;
  using TCustomObjectEvent = std::function<void(TLinkClientSocket& Sender, int32_t Token,
                                                const std::string& ObjectName, TLinkParamList& AnObject)>;
  using TLoginAttemptEvent = std::function<void(TLinkClientSocket& Sender, bool ClientVerified)>;
  using TTerminateEvent =
      std::function<void(TLinkClientSocket& Sender, const std::string& MsgFromServer, bool& Handled)>;
  using TTransformEvent = std::function<void(TLinkClientSocket& Sender, std::string& S)>;
  using TProgressEvent = std::function<void(TLinkClientSocket& Sender, int64_t Expected, int64_t Received)>;
  using TCustomParamSyntaxEvent = std::function<void(TLinkParamList& Sender, TLinkParamItem& Item,
                                                     std::string& TheResult, bool& Handled)>;
  using TCustomSQLSyntaxEvent =
      std::function<void(TLinkCustomDataset& Sender, TLinkCustomDataset& DS, const std::string& FieldName,
                         std::string& TheResult, bool& Handled)>;

  TLinkClientSocket();
  // Closes the socket without firing events, releases a running wait and
  // tells every known data set.
  ~TLinkClientSocket();
  TLinkClientSocket(const TLinkClientSocket&) = delete;
  TLinkClientSocket& operator=(const TLinkClientSocket&) = delete;

  // ---- Connection properties -------------------------------------------

  // true while connected. Setting true starts connecting to Host (resolved by
  // name) or Address with Port and returns at once: the outcome arrives as a
  // connect or an error notification. Setting false closes the connection
  // (a disconnect notification when it was connected) or abandons an attempt.
  // Setting the current value, or true while an attempt runs, does nothing.
  // While loading (BeginLoad .. Loaded) the value is only stored.
  bool Active() const { return FActive; }
  void SetActive(bool value);
  // A connection attempt is under way.
  bool Connecting() const;

  // Changing these while Active raises ESocketError "Can't change value while
  // socket is active"; the same value (texts ignoring case) is always taken.
  const std::string& Address() const { return FAddress; }
  void SetAddress(const std::string& value);
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& value);
  int Port() const { return FPort; }
  void SetPort(int value);
  const std::string& Service() const { return FService; }
  void SetService(const std::string& value);

  // TLS instead of plain TCP. The server's certificate must verify against
  // TLSCAFile (PEM or DER certificates of the authorities, or of self-signed
  // servers, to trust; empty: the system's trusted authorities) and name the
  // Host or Address connected to; otherwise the attempt ends with an error
  // notification (kTLSCertificateError). Changing either while Active raises
  // ESocketError.
  bool TLS() const { return FTLS; }
  void SetTLS(bool value);
  const std::string& TLSCAFile() const { return FTLSCAFile; }
  void SetTLSCAFile(const std::string& value);
  // A handshake that has not finished this long after the TCP connection
  // was made ends the attempt (kTLSError): a peer that accepts connections
  // but never answers leaves no attempt hanging.
  int TLSHandshakeTimeoutMs = 20000;

  // Only ctNonBlocking is available; ctBlocking raises ESocketError.
  TClientType ClientType() const { return ctNonBlocking; }
  void SetClientType(TClientType value);

  TConnectAction ConnectAction = caFastConnectCombo;
  TLinkLoginType AutoLoginDlg = ltNoChallenge;
  std::string UserName, Password;
  std::string ApplicationName;  // filled with the program's file name at connect when empty
  std::string ApplicationVersion;
  uint8_t SQLErrorHandling = seAsExceptions;
  bool ProgressBar = false;

  TCursorOnQueries CursorOnQueries() const { return FSmartWait->WaitingCursor; }
  void SetCursorOnQueries(TCursorOnQueries value) { FSmartWait->WaitingCursor = value; }

  // Compression and encryption of every message (acLinkZLib by default: the
  // only setting Hourglide Server speaks).
  TLinkCompression Compression() const { return FTransform.Compression(); }
  void SetCompression(TLinkCompression value) { FTransform.SetCompression(value); }
  TLinkEncryption Encryption() const { return FTransform.Encryption(); }
  void SetEncryption(TLinkEncryption value) { FTransform.SetEncryption(value); }

  // SQL settings for the data sets. SetSQLDialect presets the others.
  TLinkSQLSettings& SQLSettings() { return FSQL; }
  const TLinkSQLSettings& SQLSettings() const { return FSQL; }
  TSQLDialect SQLDialect() const { return FSQL.SQLDialect; }
  void SetSQLDialect(TSQLDialect value) { FSQL.SetSQLDialect(value); }
  TLinkServerSQLOptions SQLOptions() const { return FSQL.SQLOptions; }
  void SetSQLOptions(TLinkServerSQLOptions value) { FSQL.SQLOptions = value; }

  // The status bar shows the status text at once and on every change. The
  // caller detaches it (nullptr) before destroying it.
  LinkStatusBar* StatusBar() const { return FStatusBar; }
  void SetStatusBar(LinkStatusBar* value);

  TClientAnchorStatus AnchorStatus() const { return FAnchorStatus; }
  // The status text of the current AnchorStatus ("No Connection", ...).
  std::string ConnectStatusText() const;

  // The Windows Sockets number of the last socket error (0 when none yet).
  int LastError() const { return FLastError; }
  // The last socket error in words; for the TLS errors, why the connection
  // could not be made.
  const std::string& LastErrorText() const { return FLastErrorText; }

  // The server version of the last server information reply of code 6 (0 until then).
  double ServerVersion() const { return FServerVersion; }

  // Parameters sent with the login request.
  TLinkParamList& LoginParams() { return FLoginParams; }

  // ---- Loading and connect actions --------------------------------------

  // Between BeginLoad and Loaded, SetActive only stores the value. Loaded
  // then clears it and runs ConnectAction (prompts through the hooks below).
  void BeginLoad() { FLoading = true; }
  void Loaded();

  // The command line that Loaded's connect step reads for "Port=", "IPAddress=",
  // "Compression" and "Login"; defaults to the program's arguments.
  std::vector<std::string> CommandLine;
  // The per-user settings file with the address list of the connect actions
  // (section "Misc": "IPForTesting", "IP Address Count", "IPAddress <n>").
  // Defaults to "ServerLink.ini" in the per-user folder.
  std::string SettingsFileName() const;
  void SetSettingsFileName(std::string value) { FSettingsFileName = std::move(value); }
  // The per-user folder (default: the generic config location + "Norbeck/");
  // files that the server transfers go below its "Transfers/" folder.
  std::string UserFolder() const;
  void SetUserFolder(std::string value) { FUserFolder = std::move(value); }
  std::string TransferFolder() const;

  // ---- Requests ----------------------------------------------------------

  // Re-activates the connection once after the given milliseconds; a second
  // call before that restarts the timer with the new interval.
  void ScheduleReconnect(int milliseconds);

  // The data sets' connected test.
  bool Connected() const { return FActive; }

  // Identifier of a data set on this connection: 1, 2, 3 ... in order of first
  // use, never reused; -1 for nullptr. Registers the data set.
  int32_t DataSetIdentifier(LinkDataSetReceiver* dataSet);
  LinkDataSetReceiver* FindDataSet(int32_t identifier) const;
  // Drops the data set from the registry: its next request gets a new number.
  void RemoveDataSetIdentifier(LinkDataSetReceiver* dataSet);
  // The data set is opened (openDeferred) after the next connect.
  void AddDeferredOpen(LinkDataSetReceiver* dataSet);
  void RemoveDeferredOpen(LinkDataSetReceiver* dataSet);

  // Sends one message: dropped while a wait runs or while not connected.
  // With wait = true returns after the reply wait has ended.
  void SendMessage(TLinkStringLine& line, bool wait);
  // Runs the reply wait (returns at once if one is running).
  void WaitForReply();
  // Ends a running wait and clears the expecting-reply flag.
  void ReleaseReplyWait();
  bool Waiting() const { return FSmartWait->Waiting(); }
  // "" when no server error arrived since the last request began; otherwise
  // "[LINK SERVER ERROR]" followed by the server's message. Clears it.
  std::string TakePendingServerError();

  // Requests of the data sets. Those that return text return the pending
  // server error taken right after the wait: "" on success. A request whose
  // connection is not connected is not sent and returns "".
  std::string SendSelect(LinkDataSetReceiver* dataSet, const std::string& DataBase, const std::string& SQL,
                         int32_t RowsToReturn, int32_t SelectOptions);
  void SendAlternateSelect(LinkDataSetReceiver* dataSet, const std::string& DataBase, const std::string& SQL,
                           int32_t RowsToReturn, int32_t SelectOptions);
  std::string SendStoredProcedure(LinkDataSetReceiver* dataSet, const std::string& DataBase,
                                  const std::string& ProcedureName, const std::string& ParamsText,
                                  int32_t RowsToReturn, int32_t SelectOptions);
  std::string SendExecute(LinkDataSetReceiver* dataSet, const std::string& DataBase, const std::string& SQL,
                          const std::string& ParamsText, const std::string& UpdateInfo, bool ExpectingReply);
  std::string SendMetadataRequest(LinkDataSetReceiver* dataSet, const std::string& DataBase,
                                  const std::string& ObjectName, const std::string& ParamsText,
                                  int32_t RequestCode);
  std::string SendTransaction(LinkDataSetReceiver* firstDataSet, const std::string& DataBase,
                              const std::string& StatementsText, const std::string& DataSetsText,
                              bool ExpectingReply);
  std::string SendServerUpdate(LinkDataSetReceiver* dataSet, const std::string& DataBase,
                               const std::string& First, const std::string& Second, const std::string& Fourth,
                               int32_t Fifth);
  std::string SendProviderTransaction(LinkDataSetReceiver* firstDataSet, const std::string& First,
                                      const std::string& Second);
  void SendBroadcastRegistration(LinkDataSetReceiver* dataSet, int32_t First, int32_t Second,
                                 const std::string& ProviderName, const std::string& Filter);
  // Waits for the row data reply; no error text.
  void SendNextPacketRequest(LinkDataSetReceiver* dataSet, int32_t CursorNumber, int32_t RowsToReturn,
                             int32_t SelectOptions);
  // No wait.
  void SendCloseCursor(LinkDataSetReceiver* dataSet);
  void PostCodedMessage(int32_t MsgID, const std::string& S);
  void PostServerInfoRequest(int32_t Code, const std::string& S);
  // The login request of AutoLoginDlg (nothing for ltNoChallenge).
  void SendLogin();

  // Logs this connection in at the server and waits for the answer: the
  // server checks the password and from then on allows what the role may do.
  // Refused (with a message) when not connected, when another request waits
  // or when the connection is lost before the answer; never raises for that.
  // A refused login leaves the connection's earlier login in force.
  TLoginReply Login(const std::string& userName, const std::string& password);
  // Changes the password of the logged-in ID (Accepted), or says why not:
  // WrongPassword when oldPassword does not match, Refused otherwise.
  TLoginReply ChangePassword(const std::string& oldPassword, const std::string& newPassword);

  // Select options as they go out: SoDelayed never (no design mode here),
  // soCompress not with acLinkCompress or acUserDefined.
  int32_t MaskSelectOptions(int32_t options) const;

  // Server information code 13: the metadata cache. The data set layer sets
  // the decoder that turns the cached data set image into (name, image) rows.
  std::function<std::vector<std::pair<std::string, std::string>>(const std::string& image)> metaDataDecoder;
  // Raises ELinkConnectException "MetaData Not Cached!" or "<name> not found in cache".
  const std::string& CachedMetaData(const std::string& name) const;

  // ---- Events ------------------------------------------------------------

  TNotifyEvent OnLookup, OnConnecting, OnConnect, OnDisconnect, OnRead, OnWrite;
  TSocketErrorEvent OnError;
  TTextEvent OnConnectStatusChange;
  TCodedMessageEvent OnCodedMessage;
  TTextEvent OnServerBroadcast;
  TTextEvent OnChatMessage;
  TTextEvent OnSQLError;
  TCustomSQLErrorEvent OnCustomSQLError;
  TCodedStreamEvent OnCodedStream;
  TParamListEvent OnCodedParamList;
  TParamListEvent OnServerUtilityInfoEvent;
  TCustomObjectEvent OnCustomObject;
  TLoginAttemptEvent OnLoginAttempt;
  TTerminateEvent OnTerminateMessageFromServer;
  TNotifyEvent OnCustomConnect;
  TTransformEvent OnEncrypt, OnDecrypt, OnCompress, OnDecompress;
  TProgressEvent OnReadProgress;
  TCustomParamSyntaxEvent OnCustomParamSyntax;
  TCustomSQLSyntaxEvent OnCustomSQLSyntax;
  // Text notifications (tokens 20 and 23), for an optional hook.
  std::function<void(TLinkClientSocket& Sender, int Token, const std::string& S)> OnTextNotification;
  // A piece of a file transfer was written (received bytes so far, file size).
  std::function<void(TLinkClientSocket& Sender, const std::string& FileName, int64_t FileSize, int64_t Received)>
      OnFileTransferProgress;

  // ---- Application hooks ---------------------------------------------------
  // Prompts and reports that need the GUI. Defaults: messages go to stderr,
  // prompts answer Cancel, and the application end calls QCoreApplication::exit.

  // The application's general error report (message box).
  std::function<void(const std::string& message)> handleException;
  // A plain message box.
  std::function<void(const std::string& message)> showMessage;
  // A Yes/No question; true for Yes.
  std::function<bool(const std::string& message)> confirm;
  // A one-line text prompt; false on Cancel. value holds the preset text.
  std::function<bool(const std::string& title, const std::string& prompt, std::string& value)> inputQuery;
  // The "Choose IP Address" dialog: a sorted list the dialog may change
  // ("&Add" asks "Server IP Address" / "Enter IP Address", "&Delete" removes
  // the shown entry) and the shown text on closing; false on Cancel.
  std::function<bool(std::vector<std::string>& addresses, std::string& chosen)> chooseAddress;
  // The login dialog of ltLoginDlg; false on Cancel.
  std::function<bool(std::string& userName, std::string& password)> loginDialog;
  // Ends the application.
  std::function<void()> terminateApplication;

  // Reply wait access, for the cursor hooks and the wait notifications
  // (OnWaitProgress: a request has waited about two seconds).
  TLinkSmartWait& SmartWait() { return *FSmartWait; }

  // ---- Limits against a server that fails -------------------------------
  // A request waiting for its reply fails with ELinkReplyError (a data set's
  // request: its error text) and the connection is closed, its disconnect
  // notification fired, when the server stays silent for ReplyTimeout
  // seconds, when a received frame cannot be turned back into a message
  // (invalid block size, inflate or decrypt error, a message over
  // MaxInflatedSize, a string line that does not decode), or on CancelWait.
  // Such a frame while nothing waits is reported through handleException.

  // Seconds without a byte from the server before a waiting request fails;
  // 0 waits without limit. Default kLinkDefaultReplyTimeoutSeconds.
  int ReplyTimeout() const;
  void SetReplyTimeout(int seconds);
  // The largest message a frame may inflate to, in bytes.
  std::size_t MaxInflatedSize() const;
  void SetMaxInflatedSize(std::size_t bytes);
  // Ends a running reply wait at once (from OnWaitProgress or a window's
  // click served there); does nothing while no request waits.
  void CancelWait();
  // Why the client itself closed the connection last; empty after a connect.
  const std::string& CloseReason() const { return FCloseReason; }

 private:
  friend class LinkDataSetReceiver;

  // Notification entries (Qt signals); each catches and reports.
  void createSocket(bool tls);
  bool configureTLS();
  void socketConnected();
  void socketEncrypted();
  void handshakeTimedOut();
  void socketDisconnected();
  void socketError(int qtError);
  void socketStateChanged(int qtState);
  void socketReadyRead();
  void socketBytesWritten();
  template <class F>
  void guarded(F&& body);
  void report(const std::exception& e);
  void report(const std::string& message);

  void openSocket();
  void closeSocket(bool notify);
  void connectNotification();
  void disconnectNotification(bool fireEvent, bool raiseWithoutHandler);
  void errorNotification(TErrorEvent kind, int code);
  void afterConnect();
  void setAnchorStatus(TClientAnchorStatus status);
  void checkInactive(const std::string& current, const std::string& value, bool ignoreCase) const;
  bool waitUntilDown();
  bool waitUntilUp();

  // Receive path.
  void readAvailable();
  void processFrames();
  void handleFrame(std::string frame);
  void handleMessage(TLinkStringLine& line);
  void handleSQLError(TLinkStringLine& line);
  void handleRowData(TLinkStringLine& line, LinkDataSetReceiver* dataSet);
  void handleServerInfo(int32_t code, TLinkParamList& params);
  void handleCodedParams(int token, TLinkStringLine& line, LinkDataSetReceiver* dataSet);
  void handleFileTransfer(const TLinkParamList& params);
  void handleCustomObject(TLinkStringLine& line);
  void handleLoginReply(TLinkStringLine& line);
  void handleTerminate(const std::string& text);
  void handleReconnect(int token, TLinkStringLine& line);
  void setPendingError(const std::string& text);
  void closeTransfers();
  // Closes the connection because of a failure (the reply wait's limits,
  // see above) and hands the reason to the waiting request.
  void failConnection(const std::string& reason);
  void failConnectionReporting(const std::string& reason);
  void failUnreadableReply(const std::string& cause);
  void installReplyLimits();

  // Send path.
  std::string issueWaitingRequest(TLinkStringLine& line, bool expectingReply, bool raiseAtOnce);
  void writeFrame(std::string bytes);

  void connectWithAddress(std::string address);
  void terminate();
  std::string programFileName() const;

  QTcpSocket* FSocket = nullptr;  // a QSslSocket when TLS
  QTimer* FReconnectTimer = nullptr;
  QTimer* FHandshakeTimer = nullptr;
  std::unique_ptr<TLinkSmartWait> FSmartWait;
  TLinkMessageStack FMessageStack;
  TLinkTransform FTransform;
  TLinkSQLSettings FSQL;
  TLinkParamList FLoginParams;

  bool FActive = false;
  bool FLoading = false;
  bool FStoredActive = false;
  bool FDestroying = false;
  bool FErrorReported = false;  // the current close was already reported as an error
  bool FLocalClose = false;     // closeSocket is closing the Qt socket
  int FDupDescriptor = -1;      // a second handle on the connected socket, see socketError
  std::string FAddress = "127.0.0.1";
  std::string FHost;
  int FPort = 9000;
  std::string FService;
  int FLastError = 0;
  std::string FLastErrorText;
  bool FTLS = false;
  std::string FTLSCAFile;
  bool FTLSHandshaking = false;     // connected, the TLS handshake under way
  std::string FCertificateErrors;   // why the server's certificate did not verify
  TClientAnchorStatus FAnchorStatus = TACNoAnchor;
  LinkStatusBar* FStatusBar = nullptr;
  std::string FSettingsFileName;
  std::string FUserFolder;

  // Data sets.
  int32_t FIdentifierCounter = 0;
  std::map<int32_t, LinkDataSetReceiver*> FRegistry;
  std::vector<LinkDataSetReceiver*> FDeferred;

  // Request state.
  bool FExpectingReply = false;
  bool FErrorPending = false;
  bool FRaiseAtOnce = false;
  bool FFieldsOnly = false;
  std::string FPendingError;
  std::string FWaitFailure;  // why the running wait failed, for its requester
  std::string FCloseReason;
  std::recursive_mutex FDispatchLock;
  std::recursive_mutex FDataSetLock;

  // Server information.
  double FServerVersion = 0;
  std::map<std::string, std::string> FMetaDataCache;
  bool FMetaDataCached = false;

  // Redirection by an anchor: "address:port" to go back to, or empty.
  std::string FAnchorAddress;
  bool FRedirectActive = false;

  // Login dialog cancels so far.
  int FLoginCancels = 0;
  // The answer to Login or ChangePassword while one of them waits.
  bool FOwnLogin = false;
  bool FLoginAnswered = false;
  TLoginReply FLoginReply{TLoginResult::Refused, 0, {}};
  TLoginReply sendLoginRequest(TLinkStringLine& line);

  // Open files of the file transfer, by their checked path (shared_ptr: the
  // type is complete only where the transfer is handled).
  struct Transfer;
  std::map<std::string, std::shared_ptr<Transfer>> FTransfers;
};

}  // namespace hourglide
