// Connection lifecycle of TLinkClientSocket: properties, the Qt socket's
// notifications, connect, disconnect and error sequences, connect actions.
// The request and reply side is in link_dispatch.cpp and link_requests.cpp.
#include "serverlink/client/link_client_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <regex>

#include "common/ini_file.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "common/text.h"
#include "serverlink/client/link_client_errors.h"
#include "serverlink/client/link_dataset_receiver.h"

namespace hourglide {

namespace {

// The settings-file section that holds the fast-connect addresses.
const char* const kMiscSection = "Misc";

// The codes for which errorNotification, when no OnError handler is set, releases a waiting reply
// and raises a message that names the address and port.
bool isWinSockDisconnectCode(int code) {
  return code == 10053 || code == 10054 || code == 10061 || code == 10065;
}

// Gives the texts for the codes that isWinSockDisconnectCode accepts; any other code gets a
// generic line with its number.
std::string winSockMessage(int code) {
  switch (code) {
    case 10053:
      return "10053: Software caused connection abort.  The server terminated the connection. It is "
             "possible that the server has terminated.";
    case 10054:
      return "10054: Software caused connection abort.  The server terminated the connection. It is "
             "possible that the server has terminated.";
    case 10061:
      return "10061: Connection refused.  Verify that a server is available.";
    case 10065:
      return "10065: The client cannot reach the destination network. Verify that your target network is "
             "available and that a firewall is not blocking your protocol and port";
    default:
      return "Asynchronous socket error " + IntToStr(code);
  }
}

}  // namespace

// ---- Receivers ------------------------------------------------------------

LinkDataSetReceiver::~LinkDataSetReceiver() {
  // Detaches only while still attached. The connection's destructor sets FConnection to null
  // first, so a receiver that outlives its connection never calls into it.
  if (TLinkClientSocket* connection = FConnection) {
    connection->RemoveDataSetIdentifier(this);
    connection->RemoveDeferredOpen(this);
  }
}

// ---- Construction ---------------------------------------------------------

TLinkClientSocket::TLinkClientSocket() {
  // The smart wait's read callback also goes through guarded, so an exception while reading is
  // reported rather than thrown out of the wait.
  FSmartWait = std::make_unique<TLinkSmartWait>(nullptr, [this] { guarded([this] { readAvailable(); }); });
  installReplyLimits();
  // Starts with a plain socket; openSocket replaces it with a TLS one when FTLS asks for that.
  createSocket(false);
}

void TLinkClientSocket::createSocket(bool tls) {
  if (FSocket != nullptr) {
    // Every signal of the old socket is cut before abort, so the abort's own disconnected and
    // error signals never reach this object.
    QObject::disconnect(FSocket, nullptr, nullptr, nullptr);
    FSocket->abort();
    // This may run inside a handler of the old socket's own signal.
    FSocket->deleteLater();
  }
  QSslSocket* secure = tls ? new QSslSocket() : nullptr;
  // secure keeps the QSslSocket type for connecting the TLS-only signals below; FSocket holds the
  // same object through its base type.
  FSocket = tls ? secure : new QTcpSocket();
  FSmartWait->SetSocket(FSocket);

  // Each handler runs through guarded, which ignores it once destruction has begun and reports any
  // exception. The socket is the context object, so these connections end when the socket is
  // deleted.
  QObject::connect(FSocket, &QTcpSocket::connected, FSocket, [this] { guarded([this] { socketConnected(); }); });
  QObject::connect(FSocket, &QTcpSocket::disconnected, FSocket,
                   [this] { guarded([this] { socketDisconnected(); }); });
  QObject::connect(FSocket, &QTcpSocket::errorOccurred, FSocket, [this](QAbstractSocket::SocketError error) {
    guarded([this, error] { socketError(static_cast<int>(error)); });
  });
  QObject::connect(FSocket, &QTcpSocket::stateChanged, FSocket, [this](QAbstractSocket::SocketState state) {
    guarded([this, state] { socketStateChanged(static_cast<int>(state)); });
  });
  QObject::connect(FSocket, &QTcpSocket::readyRead, FSocket, [this] { guarded([this] { socketReadyRead(); }); });
  QObject::connect(FSocket, &QTcpSocket::bytesWritten, FSocket,
                   [this] { guarded([this] { socketBytesWritten(); }); });
  if (secure != nullptr) {
    QObject::connect(secure, &QSslSocket::encrypted, secure, [this] { guarded([this] { socketEncrypted(); }); });
    QObject::connect(secure, &QSslSocket::sslErrors, secure, [this](const QList<QSslError>& errors) {
      // Not ignored: the handshake fails next, and its error says why.
      std::string text;
      for (const QSslError& error : errors) {
        if (!text.empty()) text += "; ";
        text += error.errorString().toStdString();
      }
      // socketError reads this: when it is not empty, a failed handshake is worded as an untrusted
      // certificate.
      FCertificateErrors = text;
    });
  }
}

TLinkClientSocket::~TLinkClientSocket() {
  // Set first, so that any signal arriving during teardown is dropped by guarded.
  FDestroying = true;
  FSmartWait->Release();
  closeTransfers();
  // Receivers are gathered from both lists before anything is cleared. One that appears in both
  // lists is told only once, because the first pass sets its FConnection to null and the check
  // below then skips it. A receiver bound to another connection is left alone.
  std::vector<LinkDataSetReceiver*> known;
  for (auto& [id, receiver] : FRegistry) known.push_back(receiver);
  for (auto* receiver : FDeferred) known.push_back(receiver);
  FRegistry.clear();
  FDeferred.clear();
  for (auto* receiver : known) {
    if (receiver->FConnection != this) continue;
    receiver->FConnection = nullptr;
    receiver->connectionDestroyed();
  }
  // Signals are cut before abort, so its notifications cannot re-enter an object that is being
  // destroyed.
  QObject::disconnect(FSocket, nullptr, nullptr, nullptr);
  // The duplicate descriptor made in socketConnected belongs to this object and is closed
  // separately from Qt's own descriptor.
  if (FDupDescriptor >= 0) ::close(FDupDescriptor);
  FSocket->abort();
  delete FSocket;
  delete FReconnectTimer;
  delete FHandshakeTimer;
}

template <class F>
void TLinkClientSocket::guarded(F&& body) {
  // Once destruction has begun, every queued or late signal handler ends here without running.
  if (FDestroying) return;
  try {
    body();
  } catch (const std::exception& e) {
    report(e);
  } catch (...) {
    report(std::string("Unknown error"));
  }
}

void TLinkClientSocket::report(const std::exception& e) { report(std::string(e.what())); }

// Falls back to stderr when no handler is set or when the handler itself throws, so no exception
// leaves a signal handler.
void TLinkClientSocket::report(const std::string& message) {
  if (handleException) {
    try {
      handleException(message);
      return;
    } catch (...) {
      // The report itself failed; fall through to stderr.
    }
  }
  std::fprintf(stderr, "hourglide: %s\n", message.c_str());
}

// ---- Properties -----------------------------------------------------------

bool TLinkClientSocket::Connecting() const {
  // Counts as connecting during the name lookup and the TCP connect, and, for TLS, after TCP is up
  // until the handshake ends. It is never true once FActive is set.
  const auto state = FSocket->state();
  return !FActive && (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState ||
                      (state == QAbstractSocket::ConnectedState && FTLSHandshaking));
}

void TLinkClientSocket::SetActive(bool value) {
  // While loading, the wanted state is only stored. Loaded then drops it and applies ConnectAction
  // instead.
  if (FLoading) {
    FStoredActive = value;
    return;
  }
  if (value) {
    // A repeated true during an attempt or on a live link does nothing, so only one attempt ever
    // runs.
    if (FActive || Connecting()) return;
    openSocket();
  } else if (FActive) {
    // Closing a live link gives the disconnect notice. Abandoning an attempt does not, because no
    // connect was ever announced.
    closeSocket(true);
  } else if (Connecting()) {
    closeSocket(false);
  }
}

// Unconnected, any value passes. While FActive is set, a change throws unless the value is the
// same; with ignoreCase, a host in different letter case counts as the same.
void TLinkClientSocket::checkInactive(const std::string& current, const std::string& value, bool ignoreCase) const {
  const bool same = ignoreCase ? SameText(current, value) : current == value;
  if (FActive && !same) throw ESocketError("Can't change value while socket is active");
}

void TLinkClientSocket::SetAddress(const std::string& value) {
  checkInactive(FAddress, value, true);
  FAddress = value;
}

void TLinkClientSocket::SetHost(const std::string& value) {
  checkInactive(FHost, value, true);
  FHost = value;
}

void TLinkClientSocket::SetPort(int value) {
  if (FActive && value != FPort) throw ESocketError("Can't change value while socket is active");
  FPort = value;
}

void TLinkClientSocket::SetService(const std::string& value) {
  checkInactive(FService, value, true);
  FService = value;
}

void TLinkClientSocket::SetTLS(bool value) {
  if (FActive && value != FTLS) throw ESocketError("Can't change value while socket is active");
  FTLS = value;
}

void TLinkClientSocket::SetTLSCAFile(const std::string& value) {
  checkInactive(FTLSCAFile, value, false);
  FTLSCAFile = value;
}

void TLinkClientSocket::SetClientType(TClientType value) {
  // Only the non-blocking type is accepted, and even that value is not stored anywhere.
  if (value != ctNonBlocking) throw ESocketError("The blocking client type is not available");
}

void TLinkClientSocket::SetStatusBar(LinkStatusBar* value) {
  FStatusBar = value;
  // A newly attached bar shows the current status at once instead of waiting for the next change.
  if (FStatusBar != nullptr) FStatusBar->showConnectStatus(ConnectStatusText());
}

std::string TLinkClientSocket::ConnectStatusText() const {
  switch (FAnchorStatus) {
    case TACNoAnchor:
      return "No Connection";
    case TACConnectedToAnchor:
      return FActive ? "Connected to Anchor" : "Disconnected, Anchor Available";
    case TACConnectedToServer:
      return "Connected to Server";
    case TACDisconnectedFromAnchor:
      return "Disconnected from Anchor, attempting to Reconnect";
    case TACDisconnectedFromServer:
      return "Disconnected from Server";
    // The redirect text shows the FAddress and FPort of the moment, which disconnectNotification
    // sets back from the anchor address.
    case TAAnchorReDirect:
      return "Connecting from Anchor to Server " + FAddress + ":" + IntToStr(FPort);
  }
  // Reached only for a value outside the enumeration.
  return {};
}

void TLinkClientSocket::setAnchorStatus(TClientAnchorStatus status) {
  // The status is stored before the text is built, so both the event and the bar get the new
  // wording.
  FAnchorStatus = status;
  const std::string text = ConnectStatusText();
  if (OnConnectStatusChange) OnConnectStatusChange(*this, text);
  if (FStatusBar != nullptr) FStatusBar->showConnectStatus(text);
}

std::string TLinkClientSocket::UserFolder() const {
  // A folder that was set wins, with a trailing separator added; otherwise a subfolder of the
  // user's application-data folder is used.
  if (!FUserFolder.empty()) return IncludeTrailingPathDelimiter(FUserFolder);
  return SpecialFolderPath(SpecialFolder::ApplicationData) + "Norbeck/";
}

std::string TLinkClientSocket::TransferFolder() const { return UserFolder() + "Transfers/"; }

std::string TLinkClientSocket::SettingsFileName() const {
  return FSettingsFileName.empty() ? UserFolder() + "ServerLink.ini" : FSettingsFileName;
}

// ---- Opening and closing ----------------------------------------------------

void TLinkClientSocket::openSocket() {
  FErrorReported = false;
  int port = FPort;
  // A port of 0 together with a service name is looked up in the system's services database; an
  // unknown name leaves the port at 0.
  if (port == 0 && !FService.empty()) {
    if (const servent* entry = ::getservbyname(FService.c_str(), "tcp")) port = ntohs(entry->s_port);
  }
  // The host name wins over the address when both are set.
  const std::string& target = FHost.empty() ? FAddress : FHost;
  FLastErrorText.clear();
  // The socket type has to follow FTLS: a QSslSocket when TLS is wanted, a QTcpSocket when not.
  // The socket is replaced only when the two disagree.
  if ((qobject_cast<QSslSocket*>(FSocket) != nullptr) != FTLS) createSocket(FTLS);
  if (!FTLS) {
    FSocket->connectToHost(QString::fromStdString(target), static_cast<quint16>(port));
    return;
  }
  // When the CA file cannot be used, the error has already been reported and no attempt starts.
  if (!configureTLS()) return;
  // The certificate is checked against the name or address as given.
  static_cast<QSslSocket*>(FSocket)->connectToHostEncrypted(QString::fromStdString(target),
                                                            static_cast<quint16>(port));
}

bool TLinkClientSocket::configureTLS() {
  // Clears certificate errors from an earlier attempt, so that socketError cannot blame this one
  // on them.
  FCertificateErrors.clear();
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  // The server must present a certificate that verifies, over TLS 1.2 or later.
  config.setPeerVerifyMode(QSslSocket::VerifyPeer);
  config.setProtocol(QSsl::TlsV1_2OrLater);
  if (!FTLSCAFile.empty()) {
    const QString path = QString::fromStdString(FTLSCAFile);
    QList<QSslCertificate> trusted = QSslCertificate::fromPath(path, QSsl::Pem);
    // PEM is tried first; a file that yields nothing is read again as DER.
    if (trusted.isEmpty()) trusted = QSslCertificate::fromPath(path, QSsl::Der);
    if (trusted.isEmpty()) {
      // Tells an unreadable file apart from a readable one that holds no certificate.
      FLastErrorText = QFileInfo(path).isReadable()
                           ? "TLS: " + FTLSCAFile + " holds no certificate to trust"
                           : "TLS: cannot read the certificate file " + FTLSCAFile;
      errorNotification(eeConnect, kTLSCertificateError);
      return false;
    }
    // Only these are trusted: a private server's own authority, not any
    // authority of the system besides.
    config.setCaCertificates(trusted);
  }
  static_cast<QSslSocket*>(FSocket)->setSslConfiguration(config);
  return true;
}

void TLinkClientSocket::closeSocket(bool notify) {
  const bool wasActive = FActive;
  // Cleared so that an attempt closed here is not later taken for a failed handshake.
  FTLSHandshaking = false;
  if (FDupDescriptor >= 0) {
    ::close(FDupDescriptor);
    FDupDescriptor = -1;
  }
  // Messages already handed to the socket still leave before the close.
  if (FSocket->state() == QAbstractSocket::ConnectedState) FSocket->flush();
  {
    // FLocalClose makes socketDisconnected ignore the disconnected signal that abort raises. The
    // notice is then given only here, and only when notify is set and the link was live.
    FLocalClose = true;
    FSocket->abort();
    FLocalClose = false;
  }
  if (notify && wasActive) disconnectNotification(true, false);
}

// ---- Notifications from the socket -------------------------------------------

void TLinkClientSocket::socketStateChanged(int qtState) {
  const auto state = static_cast<QAbstractSocket::SocketState>(qtState);
  // OnLookup fires only when a host name is being resolved, not when a literal address is used.
  if (state == QAbstractSocket::HostLookupState && !FHost.empty()) {
    if (OnLookup) OnLookup(*this);
  } else if (state == QAbstractSocket::ConnectingState) {
    if (OnConnecting) OnConnecting(*this);
  }
}

void TLinkClientSocket::socketConnected() {
  // Starts the new connection with no error marked, so its first disconnect is not taken as the
  // aftermath of an old error.
  FErrorReported = false;
  // Requests are whole frames written at once; a request that gets no reply
  // (closing a cursor) must not hold the next one back behind Nagle's wait
  // for an acknowledgement.
  FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  // A second handle on the socket keeps it open after Qt closes its own, so
  // that a peer's close can be told apart from a reset (socketError).
  FDupDescriptor = ::fcntl(static_cast<int>(FSocket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
  if (qobject_cast<QSslSocket*>(FSocket) != nullptr) {
    // Connected once the handshake is done and the certificate verified.
    FTLSHandshaking = true;
    // The timer is created once and reused. Being single-shot, it fires handshakeTimedOut at most
    // once per attempt.
    if (FHandshakeTimer == nullptr) {
      FHandshakeTimer = new QTimer();
      FHandshakeTimer->setSingleShot(true);
      QObject::connect(FHandshakeTimer, &QTimer::timeout, FHandshakeTimer,
                       [this] { guarded([this] { handshakeTimedOut(); }); });
    }
    FHandshakeTimer->start(TLSHandshakeTimeoutMs);
    return;
  }
  // A plain TCP link counts as connected as soon as the socket is.
  connectNotification();
}

void TLinkClientSocket::socketEncrypted() {
  FTLSHandshaking = false;
  if (FHandshakeTimer != nullptr) FHandshakeTimer->stop();
  connectNotification();
}

void TLinkClientSocket::handshakeTimedOut() {
  // A timeout that races the encrypted signal finds the flag already cleared and does nothing.
  if (!FTLSHandshaking) return;
  // Aborts without a disconnect notice; the reason goes out as a TLS connect error instead.
  closeSocket(false);
  FLastErrorText = "TLS handshake with " + (FHost.empty() ? FAddress : FHost) + ":" + IntToStr(FPort) +
                   " failed: no answer from the server (does it accept TLS?)";
  errorNotification(eeConnect, kTLSError);
}

void TLinkClientSocket::connectNotification() {
  // Bytes of a frame cut off by an earlier drop must not run into this
  // connection's stream.
  FMessageStack.Clear();
  FCloseReason.clear();
  // Set before OnConnect, so the handler and afterConnect already see the link as live.
  FActive = true;
  if (OnConnect) OnConnect(*this);
  afterConnect();
}

void TLinkClientSocket::afterConnect() {
  setAnchorStatus(TACConnectedToServer);
  // Without a name of its own, the client identifies itself by its program file name.
  if (ApplicationName.empty()) ApplicationName = programFileName();
  SendLogin();
  // Walks a copy, because openDeferred may change FDeferred. Each receiver is checked against the
  // live list, so one removed in the meantime is skipped.
  const std::vector<LinkDataSetReceiver*> waiting = FDeferred;
  for (auto* receiver : waiting) {
    if (std::find(FDeferred.begin(), FDeferred.end(), receiver) == FDeferred.end()) continue;
    receiver->openDeferred();
  }
  PostServerInfoRequest(6, "");
}

void TLinkClientSocket::socketDisconnected() {
  // Disconnects caused by closeSocket are handled there.
  if (FLocalClose) return;
  if (FDupDescriptor >= 0) {
    ::close(FDupDescriptor);
    FDupDescriptor = -1;
  }
  // A close during the handshake becomes a TLS connect error whose text hints that the server may
  // not accept TLS.
  if (FTLSHandshaking) {
    // Never silently: a handshake that ends without an error of its own.
    FTLSHandshaking = false;
    FLastErrorText = "TLS handshake with " + (FHost.empty() ? FAddress : FHost) + ":" + IntToStr(FPort) +
                     " failed: the server closed the connection (does it accept TLS?)";
    errorNotification(eeConnect, kTLSError);
    return;
  }
  // There is nothing to announce for a link that never became active.
  if (!FActive) return;
  // An error on a live link has already been reported. The disconnect that follows then neither
  // fires OnDisconnect nor raises.
  const bool afterError = FErrorReported;
  FErrorReported = false;
  disconnectNotification(!afterError, !afterError);
}

void TLinkClientSocket::disconnectNotification(bool fireEvent, bool raiseWithoutHandler) {
  FActive = false;
  closeTransfers();
  // The reply wait is released even when the handler or the status update throws, so a waiting
  // request is never left hanging.
  try {
    if (fireEvent && OnDisconnect) OnDisconnect(*this);
    setAnchorStatus(TACDisconnectedFromServer);
  } catch (...) {
    ReleaseReplyWait();
    throw;
  }
  ReleaseReplyWait();
  if (FRedirectActive) {
    FRedirectActive = false;
    const auto colon = FAnchorAddress.find(':');
    FAddress = FAnchorAddress.substr(0, colon);
    if (colon != std::string::npos) FPort = StrToIntDef(FAnchorAddress.substr(colon + 1), FPort);
    FAnchorAddress.clear();
    setAnchorStatus(TACConnectedToAnchor);
    ScheduleReconnect(500);
  }
  // Raises only for a disconnect that is not the aftermath of an error, and only when nobody
  // handles OnDisconnect.
  if (fireEvent && raiseWithoutHandler && !OnDisconnect) throw ELinkConnectException("Disconnected from server!");
}

void TLinkClientSocket::socketError(int qtError) {
  using E = QAbstractSocket::SocketError;
  const auto error = static_cast<E>(qtError);
  const bool connected = FActive;
  // Errors before the link is up count as connect errors; after it is up they are general errors.
  TErrorEvent kind = connected ? eeGeneral : eeConnect;
  int code = 10050;
  FLastErrorText = FSocket->errorString().toStdString();
  // Any error during the handshake, and a handshake failure reported later, becomes a TLS code.
  // Collected certificate errors take precedence over the socket's own text.
  if (FTLSHandshaking || error == E::SslHandshakeFailedError) {
    FTLSHandshaking = false;
    const std::string where = (FHost.empty() ? FAddress : FHost) + ":" + IntToStr(FPort);
    if (!FCertificateErrors.empty()) {
      code = kTLSCertificateError;
      FLastErrorText = "TLS: the certificate of " + where + " is not trusted: " + FCertificateErrors;
    } else {
      code = kTLSError;
      FLastErrorText = "TLS handshake with " + where + " failed: " +
                       (error == E::RemoteHostClosedError
                            ? std::string("the server closed the connection (does it accept TLS?)")
                            : FLastErrorText);
    }
    errorNotification(eeConnect, code);
    return;
  }
  switch (error) {
    case E::ConnectionRefusedError:
      code = 10061;
      break;
    case E::RemoteHostClosedError: {
      // Qt reports a peer's orderly close and a reset alike. Our second handle
      // tells them apart: after a close the socket waits in CLOSE_WAIT for our
      // side, after a reset it is gone. An orderly close is no error; its
      // disconnect notification follows.
      bool orderly = true;
      tcp_info info{};
      socklen_t length = sizeof info;
      // When the duplicate is missing or TCP_INFO cannot be read, the close is taken as orderly
      // and ignored.
      if (FDupDescriptor >= 0 && ::getsockopt(FDupDescriptor, IPPROTO_TCP, TCP_INFO, &info, &length) == 0)
        orderly = info.tcpi_state == TCP_CLOSE_WAIT;
      if (orderly) return;
      // A reset is reported as a receive error, with the "server closed the connection" code.
      kind = eeReceive;
      code = 10054;
      break;
    }
    case E::HostNotFoundError:
      kind = eeLookup;
      code = 11001;
      break;
    case E::SocketTimeoutError:
      // A timed-out wait on a live connection is no error.
      if (FSocket->state() == QAbstractSocket::ConnectedState) return;
      code = 10060;
      break;
    case E::NetworkError:
      // A network failure on a live link counts as an aborted connection; before the link is up it
      // counts as an unreachable host.
      code = connected ? 10053 : 10065;
      break;
    case E::SocketAccessError:
      code = 10013;
      break;
    case E::SocketResourceError:
      code = 10055;
      break;
    case E::AddressInUseError:
      code = 10048;
      break;
    case E::SocketAddressNotAvailableError:
      code = 10049;
      break;
    default:
      break;
  }
  // Qt closes the socket after an error on a live connection; that close is
  // not reported again as a disconnect.
  if (connected) FErrorReported = true;
  errorNotification(kind, code);
}

void TLinkClientSocket::errorNotification(TErrorEvent kind, int code) {
  // FLastError keeps the code whatever the handler does with its copy.
  FLastError = code;
  // No reply can come over a connection that was reset or aborted.
  if (code == 10053 || code == 10054) ReleaseReplyWait();
  if (OnError) {
    int errorCode = code;
    OnError(*this, kind, errorCode);
    return;  // the code is cleared whatever the handler did: nothing is raised
  }
  // Without a handler every error is raised. TLS errors carry the prepared text, the four
  // disconnect codes add the address and port, and any other code is given as a bare number.
  if (code == kTLSError || code == kTLSCertificateError) throw ESocketError(FLastErrorText);
  if (isWinSockDisconnectCode(code)) {
    // For refused and unreachable connections the reply wait is released here as well.
    ReleaseReplyWait();
    throw ESocketError(FormatMessage("%s at %s on Port:%d", {winSockMessage(code), FAddress, IntToStr(FPort)}));
  }
  throw ESocketError("Asynchronous socket error " + IntToStr(code));
}

void TLinkClientSocket::socketReadyRead() { readAvailable(); }

void TLinkClientSocket::socketBytesWritten() {
  if (OnWrite) OnWrite(*this);
}

// ---- Reconnecting -----------------------------------------------------------

void TLinkClientSocket::ScheduleReconnect(int milliseconds) {
  if (FReconnectTimer == nullptr) {
    FReconnectTimer = new QTimer();
    FReconnectTimer->setSingleShot(true);
    QObject::connect(FReconnectTimer, &QTimer::timeout, FReconnectTimer,
                     [this] { guarded([this] { SetActive(true); }); });
  }
  // Restarting a running timer pushes the reconnect back instead of scheduling a second one.
  FReconnectTimer->start(milliseconds);
}

bool TLinkClientSocket::waitUntilDown() {
  // Gives up only when a one-second wait ends with the socket still connected; any other state
  // keeps the loop going until the socket is unconnected.
  while (FSocket->state() != QAbstractSocket::UnconnectedState) {
    if (!FSocket->waitForDisconnected(1000) && FSocket->state() == QAbstractSocket::ConnectedState) return false;
  }
  return true;
}

bool TLinkClientSocket::waitUntilUp() {
  // Serves this socket only, as the reply wait does, until it is connected
  // or the attempt has failed (its error is reported on the way).
  while (!FActive && Connecting()) {
    if (FTLSHandshaking) {
      static_cast<QSslSocket*>(FSocket)->waitForEncrypted(1000);
    } else {
      FSocket->waitForConnected(1000);
    }
  }
  return FActive;
}

// ---- Loading and connect actions ------------------------------------------------

void TLinkClientSocket::Loaded() {
  // Loading ends here: the stored Active value is dropped, and the connect action decides whether
  // and where to connect.
  FLoading = false;
  FStoredActive = false;
  switch (ConnectAction) {
    case caNone:
      return;
    case caUseDesignAddress:
      connectWithAddress(FAddress);
      return;
    case caFastConnect: {
      TIniFile ini(SettingsFileName());
      std::string address = ini.ReadString(kMiscSection, "IPForTesting", "Put.YourAddress.Here");
      // A missing or cancelled dialog quits the application instead of connecting.
      if (!inputQuery || !inputQuery("Server Address", "Please specify the IP address of the server", address)) {
        terminate();
        return;
      }
      // An empty answer is not saved, but it is still passed on to connectWithAddress.
      if (!address.empty()) ini.WriteString(kMiscSection, "IPforTesting", address);
      connectWithAddress(address);
      return;
    }
    case caFastConnectCombo: {
      TIniFile ini(SettingsFileName());
      // Builds a sorted list without duplicates from the saved entries plus the current address.
      // The user picks one, the list is saved back with any new choice, and the application quits
      // when the choice is empty.
      const std::string current = Trim(ini.ReadString(kMiscSection, "IPForTesting", ""));
      std::vector<std::string> addresses;
      const int64_t count = ini.ReadInteger(kMiscSection, "IP Address Count", 0);
      for (int64_t i = 0; i < count; ++i) {
        std::string entry = Trim(ini.ReadString(kMiscSection, "IPAddress " + IntToStr(i), ""));
        if (entry.empty() || entry == current) continue;
        if (std::find(addresses.begin(), addresses.end(), entry) == addresses.end()) addresses.push_back(entry);
      }
      if (!current.empty()) addresses.push_back(current);
      std::sort(addresses.begin(), addresses.end());
      std::string chosen = current;
      if (!chooseAddress || !chooseAddress(addresses, chosen)) {
        terminate();
        return;
      }
      chosen = Trim(chosen);
      if (!chosen.empty() && std::find(addresses.begin(), addresses.end(), chosen) == addresses.end())
        addresses.push_back(chosen);
      ini.WriteString(kMiscSection, "IPForTesting", chosen);
      ini.WriteInteger(kMiscSection, "IP Address Count", static_cast<int64_t>(addresses.size()));
      for (std::size_t i = 0; i < addresses.size(); ++i)
        ini.WriteString(kMiscSection, "IPAddress " + IntToStr(static_cast<int64_t>(i)), addresses[i]);
      if (chosen.empty()) {
        terminate();
        return;
      }
      connectWithAddress(chosen);
      return;
    }
    case caCustomConnect:
      // The target is cleared so that only what OnCustomConnect sets counts. Either a host or an
      // address is needed, together with a nonzero port.
      FAddress.clear();
      FHost.clear();
      FPort = 0;
      if (OnCustomConnect) OnCustomConnect(*this);
      if ((!FAddress.empty() || !FHost.empty()) && FPort != 0) {
        connectWithAddress(FHost.empty() ? FAddress : FHost);
      } else {
        if (showMessage) showMessage("The Server Address and Port have not been set properly.");
        terminate();
      }
      return;
  }
}

void TLinkClientSocket::connectWithAddress(std::string address) {
  if (UpperCase(address).find("LOCAL") != std::string::npos) address = "127.0.0.1";
  // A leading letter marks a host name to be resolved; anything else is stored as an address.
  if (!address.empty() && std::isalpha(static_cast<unsigned char>(address[0])) != 0) {
    FHost = address;
    FAddress.clear();
  } else {
    FAddress = address;
  }
  // CommandLine, when it is set, replaces the process arguments; from the process arguments the
  // program name is skipped.
  std::vector<std::string> arguments = CommandLine;
  if (arguments.empty() && QCoreApplication::instance() != nullptr) {
    const QStringList list = QCoreApplication::arguments();
    for (qsizetype i = 1; i < list.size(); ++i) arguments.push_back(list[i].toStdString());
  }
  // The whole argument must match, in any letter case. For example, "port=8080" sets port 8080,
  // while a six-digit value does not match and changes nothing.
  static const std::regex portParameter("Port=([0-9]{1,5})", std::regex::icase);
  for (const std::string& argument : arguments) {
    std::smatch match;
    if (std::regex_match(argument, match, portParameter)) {
      FPort = StrToIntDef(match[1].str(), FPort);
    } else if (StartsText("IPAddress=", argument) && argument.size() > 10) {
      FAddress = argument.substr(10);
      FHost.clear();
    } else if (UpperCase(argument).find("COMPRESSION") != std::string::npos) {
      SetCompression(acLinkZLib);
    } else if (UpperCase(argument).find("LOGIN") != std::string::npos) {
      AutoLoginDlg = ltLoginDlg;
    }
    // "HTTP", "ServerProxiedAddress" and "ServerProxiedPort" select the HTTP
    // transport, which is not available: they are ignored.
  }
  SetActive(true);
}

void TLinkClientSocket::terminate() {
  // The reply wait is released first, so that no blocked request outlives the quit.
  ReleaseReplyWait();
  if (terminateApplication) {
    terminateApplication();
  } else if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::exit(0);
  }
}

std::string TLinkClientSocket::programFileName() const {
  const std::string full = ProgramFile();
  // Keeps the text after the last slash. With no slash, rfind returns npos, npos + 1 wraps to 0,
  // and the whole path is kept.
  return full.substr(full.rfind('/') + 1);
}

}  // namespace hourglide
