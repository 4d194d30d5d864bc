// Send side of TLinkClientSocket: the data set registry, framing and writing
// messages, the reply wait, and every request the client issues.
#include <QTcpSocket>
#include <algorithm>

#include "serverlink/client/link_client_errors.h"
#include "serverlink/client/link_client_socket.h"
#include "serverlink/client/link_dataset_receiver.h"
#include "serverlink/codec/link_string_line.h"
#include "serverlink/codec/link_wire.h"

namespace hourglide {

// ---- Data set registry ----------------------------------------------------

int32_t TLinkClientSocket::DataSetIdentifier(LinkDataSetReceiver* dataSet) {
  // Returns -1 for a null data set. A data set already in the registry keeps its number. Otherwise
  // it is given one past the last number handed out, and becomes bound to this connection.
  if (dataSet == nullptr) return -1;
  for (const auto& [id, receiver] : FRegistry)
    if (receiver == dataSet) return id;
  // A data set bound to another connection is first detached from that connection's registry and
  // deferred list, so only one connection ever points at it.
  if (TLinkClientSocket* other = dataSet->FConnection; other != nullptr && other != this) {
    other->RemoveDataSetIdentifier(dataSet);
    other->RemoveDeferredOpen(dataSet);
  }
  const int32_t id = ++FIdentifierCounter;
  FRegistry.emplace(id, dataSet);
  dataSet->FConnection = this;
  return id;
}

// Returns null when no data set holds the number, for instance after SendCloseCursor has removed
// it.
LinkDataSetReceiver* TLinkClientSocket::FindDataSet(int32_t identifier) const {
  const auto found = FRegistry.find(identifier);
  return found == FRegistry.end() ? nullptr : found->second;
}

// Erases every registry entry that maps to the data set. Its link to this connection is cleared
// only if it is not still waiting in the deferred list.
void TLinkClientSocket::RemoveDataSetIdentifier(LinkDataSetReceiver* dataSet) {
  std::erase_if(FRegistry, [dataSet](const auto& entry) { return entry.second == dataSet; });
  if (std::find(FDeferred.begin(), FDeferred.end(), dataSet) == FDeferred.end() && dataSet != nullptr &&
      dataSet->FConnection == this)
    dataSet->FConnection = nullptr;
}

// A null data set, or one already in the list, is ignored, so the list never holds duplicates.
void TLinkClientSocket::AddDeferredOpen(LinkDataSetReceiver* dataSet) {
  if (dataSet == nullptr || std::find(FDeferred.begin(), FDeferred.end(), dataSet) != FDeferred.end()) return;
  if (TLinkClientSocket* other = dataSet->FConnection; other != nullptr && other != this) {
    other->RemoveDataSetIdentifier(dataSet);
    other->RemoveDeferredOpen(dataSet);
  }
  FDeferred.push_back(dataSet);
  dataSet->FConnection = this;
}

// The data set keeps its link to this connection while the registry still holds a number for it;
// this mirrors RemoveDataSetIdentifier.
void TLinkClientSocket::RemoveDeferredOpen(LinkDataSetReceiver* dataSet) {
  std::erase(FDeferred, dataSet);
  if (dataSet == nullptr || dataSet->FConnection != this) return;
  for (const auto& [id, receiver] : FRegistry)
    if (receiver == dataSet) return;
  dataSet->FConnection = nullptr;
}

// ---- Messages and the reply wait ----------------------------------------------

void TLinkClientSocket::SendMessage(TLinkStringLine& line, bool wait) {
  // While a request waits for its answer no other message leaves the client.
  if (Waiting()) return;
  std::string bytes = line.BuildMessage();
  // The transform hooks are rebuilt on each send from the current OnCompress and OnEncrypt, so a
  // handler set or cleared between messages takes effect on the next one. An unset handler leaves
  // the hook null.
  FTransform.OnCompress = OnCompress ? TLinkTransform::TTransformEvent([this](TLinkTransform&, std::string& s) {
    OnCompress(*this, s);
  })
                                     : nullptr;
  FTransform.OnEncrypt = OnEncrypt ? TLinkTransform::TTransformEvent([this](TLinkTransform&, std::string& s) {
    OnEncrypt(*this, s);
  })
                                   : nullptr;
  // The message is transformed before framing, so the size prefix counts the transformed bytes.
  FTransform.TransformOutgoing(bytes);
  writeFrame(std::move(bytes));
  if (wait) WaitForReply();
}

// The message is prefixed with its size as a 4-byte integer from wire::PutInt32. For example, a
// 10-byte message goes out as a 14-byte frame.
void TLinkClientSocket::writeFrame(std::string bytes) {
  // A message for a connection that is not up is lost without notice.
  if (!FActive || FSocket->state() != QAbstractSocket::ConnectedState) return;
  std::string frame;
  frame.reserve(4 + bytes.size());
  wire::PutInt32(frame, static_cast<int32_t>(bytes.size()));
  frame += bytes;
  // QTcpSocket takes the whole frame into its write buffer, so frames never
  // interleave; flush hands as much as the system takes now.
  qint64 written = 0;
  const auto total = static_cast<qint64>(frame.size());
  // The loop stops on the first write that reports zero or an error.
  while (written < total) {
    const qint64 n = FSocket->write(frame.data() + written, total - written);
    if (n <= 0) return;
    written += n;
  }
  FSocket->flush();
}

// A nested call during a wait returns at once.
void TLinkClientSocket::WaitForReply() {
  if (Waiting()) return;
  // failConnection stores its reason in FWaitFailure while the wait runs. The reason is swapped
  // out before the throw, so the member is empty for the next wait.
  FWaitFailure.clear();
  FSmartWait->WaitForReply();
  if (FWaitFailure.empty()) return;
  std::string reason;
  reason.swap(FWaitFailure);
  throw ELinkReplyError(reason);
}

// Ends the wait loop in TLinkSmartWait and clears the reply expectation.
void TLinkClientSocket::ReleaseReplyWait() {
  FSmartWait->Release();
  FExpectingReply = false;
}

// The server's text is returned, with a prefix, only when it is both flagged and non-empty. For
// example, "x" becomes "[LINK SERVER ERROR]x". Both the flag and the text are reset in every case.
std::string TLinkClientSocket::TakePendingServerError() {
  std::string result;
  if (FErrorPending && !FPendingError.empty()) result = "[LINK SERVER ERROR]" + FPendingError;
  FErrorPending = false;
  FPendingError.clear();
  return result;
}

// Returns an empty string on success. Otherwise it returns the server's error text or the reason
// the wait failed. The error state is reset before sending so that text from an earlier request
// cannot leak into this one.
std::string TLinkClientSocket::issueWaitingRequest(TLinkStringLine& line, bool expectingReply, bool raiseAtOnce) {
  FErrorPending = false;
  FPendingError.clear();
  FExpectingReply = expectingReply;
  FRaiseAtOnce = raiseAtOnce;
  try {
    SendMessage(line, true);
  } catch (const ELinkReplyError& e) {
    // No reply will come: the cause is the request's error text.
    TakePendingServerError();
    // Any server error noted before the failure is discarded. FRaiseAtOnce is reset on both paths.
    FRaiseAtOnce = false;
    return e.Message();
  }
  std::string error = TakePendingServerError();
  FRaiseAtOnce = false;
  return error;
}

// SoDelayed is always cleared. soCompress is cleared when the compression is acLinkCompress or
// acUserDefined.
int32_t TLinkClientSocket::MaskSelectOptions(int32_t options) const {
  options &= ~SoDelayed;
  if (Compression() == acLinkCompress || Compression() == acUserDefined) options &= ~soCompress;
  return options;
}

// ---- Requests -------------------------------------------------------------------
// A request issued while another one waits is dropped before it touches the
// request state, so the waiting request keeps its flags and its error text.

std::string TLinkClientSocket::SendSelect(LinkDataSetReceiver* dataSet, const std::string& DataBase,
                                          const std::string& SQL, int32_t RowsToReturn, int32_t SelectOptions) {
  if (Waiting()) return {};
  TLinkStringLine line;
  line.SetToken(tkSelect);
  line.SetRequestId(DataSetIdentifier(dataSet));
  line.AddField(SQL);
  line.AddField(RowsToReturn);
  line.AddField(MaskSelectOptions(SelectOptions));
  line.AddField(DataBase);
  // A request for zero rows marks the reply as carrying fields only.
  FFieldsOnly = RowsToReturn == 0;
  return issueWaitingRequest(line, true, true);
}

// Unlike SendSelect, this puts the database first and always adds soFetchMemos and soFetchBlobs.
// It does not use issueWaitingRequest, so the request flags are not reset, and a failed wait
// throws ELinkReplyError to the caller instead of returning text.
void TLinkClientSocket::SendAlternateSelect(LinkDataSetReceiver* dataSet, const std::string& DataBase,
                                            const std::string& SQL, int32_t RowsToReturn, int32_t SelectOptions) {
  if (Waiting()) return;
  TLinkStringLine line;
  line.SetToken(tkAlternateSelect);
  line.SetRequestId(DataSetIdentifier(dataSet));
  line.AddField(DataBase);
  line.AddField(SQL);
  line.AddField(RowsToReturn);
  line.AddField(MaskSelectOptions(SelectOptions | soFetchMemos | soFetchBlobs));
  FFieldsOnly = RowsToReturn == 0;
  SendMessage(line, true);
}

std::string TLinkClientSocket::SendStoredProcedure(LinkDataSetReceiver* dataSet, const std::string& DataBase,
                                                   const std::string& ProcedureName, const std::string& ParamsText,
                                                   int32_t RowsToReturn, int32_t SelectOptions) {
  if (Waiting()) return {};
  TLinkStringLine line;
  line.SetToken(tkStoredProcedure);
  line.SetRequestId(DataSetIdentifier(dataSet));
  line.AddField(ProcedureName);
  line.AddField(ParamsText);
  line.AddField(DataBase);
  line.AddField(RowsToReturn);
  line.AddField(MaskSelectOptions(SelectOptions));
  return issueWaitingRequest(line, true, true);
}

std::string TLinkClientSocket::SendExecute(LinkDataSetReceiver* dataSet, const std::string& DataBase,
                                           const std::string& SQL, const std::string& ParamsText,
                                           const std::string& UpdateInfo, bool ExpectingReply) {
  if (Waiting()) return {};
  TLinkStringLine line;
  line.SetToken(tkExecute);
  line.SetRequestId(DataSetIdentifier(dataSet));
  line.AddField(SQL);
  line.AddField(ParamsText);
  line.AddField(DataBase);
  line.AddField(UpdateInfo);
  return issueWaitingRequest(line, ExpectingReply, false);
}

std::string TLinkClientSocket::SendMetadataRequest(LinkDataSetReceiver* dataSet, const std::string& DataBase,
                                                   const std::string& ObjectName, const std::string& ParamsText,
                                                   int32_t RequestCode) {
  if (Waiting()) return {};
  TLinkStringLine line;
  line.SetToken(tkMetadata);
  line.SetRequestId(DataSetIdentifier(dataSet));
  line.AddField(ObjectName);
  line.AddField(ParamsText);
  line.AddField(DataBase);
  line.AddField(RequestCode);
  // A reply is expected only for request code 112.
  return issueWaitingRequest(line, RequestCode == 112, true);
}

std::string TLinkClientSocket::SendTransaction(LinkDataSetReceiver* firstDataSet, const std::string& DataBase,
                                               const std::string& StatementsText, const std::string& DataSetsText,
                                               bool ExpectingReply) {
  if (Waiting()) return {};
  TLinkStringLine line;
  line.SetToken(tkTransaction);
  line.SetRequestId(DataSetIdentifier(firstDataSet));
  // The first field is the connection's FAddress followed by " Transaction".
  line.AddField(FAddress + " Transaction");
  line.AddField(StatementsText);
  line.AddField(DataBase);
  line.AddField(DataSetsText);
  return issueWaitingRequest(line, ExpectingReply, false);
}

std::string TLinkClientSocket::SendServerUpdate(LinkDataSetReceiver* dataSet, const std::string& DataBase,
                                                const std::string& First, const std::string& Second,
                                                const std::string& Fourth, int32_t Fifth) {
  if (Waiting()) return {};
  TLinkStringLine line;
  line.SetToken(tkServerUpdate);
  line.SetRequestId(DataSetIdentifier(dataSet));
  line.AddField(First);
  line.AddField(Second);
  line.AddField(DataBase);
  line.AddField(Fourth);
  line.AddField(Fifth);
  return issueWaitingRequest(line, false, false);
}

std::string TLinkClientSocket::SendProviderTransaction(LinkDataSetReceiver* firstDataSet, const std::string& First,
                                                       const std::string& Second) {
  if (Waiting()) return {};
  TLinkStringLine line;
  line.SetToken(tkProviderTransaction);
  line.SetRequestId(DataSetIdentifier(firstDataSet));
  line.AddField(First);
  line.AddField(Second);
  return issueWaitingRequest(line, false, false);
}

// There is no Waiting check here. SendMessage drops the message during a wait, but
// DataSetIdentifier has already registered the data set by then.
void TLinkClientSocket::SendBroadcastRegistration(LinkDataSetReceiver* dataSet, int32_t First, int32_t Second,
                                                  const std::string& ProviderName, const std::string& Filter) {
  TLinkStringLine line;
  line.SetToken(tkBroadcastRegistration);
  line.SetRequestId(DataSetIdentifier(dataSet));
  line.AddField(First);
  line.AddField(Second);
  line.AddField(ProviderName);
  line.AddField(Filter);
  SendMessage(line, false);
}

// While a request waits, this returns before registering the data set. A failed wait throws
// ELinkReplyError.
void TLinkClientSocket::SendNextPacketRequest(LinkDataSetReceiver* dataSet, int32_t CursorNumber,
                                              int32_t RowsToReturn, int32_t SelectOptions) {
  if (Waiting()) return;
  TLinkStringLine line;
  line.SetToken(tkNextPacket);
  line.SetRequestId(DataSetIdentifier(dataSet));
  line.AddField(CursorNumber);
  line.AddField(RowsToReturn);
  line.AddField(MaskSelectOptions(SelectOptions | soPackets));
  SendMessage(line, true);
}

// The identifier is taken first, which registers the data set if needed. It is sent as both the
// request id and the first field.
void TLinkClientSocket::SendCloseCursor(LinkDataSetReceiver* dataSet) {
  const int32_t id = DataSetIdentifier(dataSet);
  TLinkStringLine line;
  line.SetToken(tkCloseCursor);
  line.SetRequestId(id);
  line.AddField(id);
  line.AddField(int32_t{0});
  SendMessage(line, false);
  // The server cursor is gone: the data set's next request gets a new number.
  RemoveDataSetIdentifier(dataSet);
}

// No request id is set for this message, and no reply is awaited.
void TLinkClientSocket::PostCodedMessage(int32_t MsgID, const std::string& S) {
  TLinkStringLine line;
  line.SetToken(tkCodedMessage);
  line.AddField(MsgID);
  line.AddField(S);
  SendMessage(line, false);
}

void TLinkClientSocket::PostServerInfoRequest(int32_t Code, const std::string& S) {
  TLinkStringLine line;
  line.SetToken(tkServerInfo);
  line.AddField(Code);
  line.AddField(S);
  SendMessage(line, false);
}

// ltNoChallenge sends nothing at all.
void TLinkClientSocket::SendLogin() {
  if (AutoLoginDlg == ltNoChallenge) return;
  if (AutoLoginDlg == ltLoginDlg) {
    // Each round opens the dialog with the current UserName and Password. They are replaced only
    // when the dialog accepts. A missing loginDialog hook counts as a cancel.
    for (;;) {
      std::string user = UserName;
      std::string password = Password;
      if (loginDialog && loginDialog(user, password)) {
        UserName = user;
        Password = password;
        break;
      }
      // FLoginCancels is a member that is not reset here, so cancels add up across calls. With a
      // count starting at 0, the first two cancels each ask for confirmation and the third
      // terminates.
      if (++FLoginCancels >= 3) {
        if (showMessage)
          showMessage("You have cancelled the Login Dialog three times.  The application will be terminated!");
        terminate();
        return;
      }
      if (confirm && confirm("You have cancelled the Login Attempt, would you like to Exit the application?")) {
        terminate();
        return;
      }
    }
  }
  TLinkStringLine line;
  line.SetToken(tkLogin);
  // The first field is 0 when the login went through the dialog and 1 for any other AutoLoginDlg.
  line.AddField(int32_t{AutoLoginDlg == ltLoginDlg ? 0 : 1});
  line.AddField(UserName);
  line.AddField(Password);
  line.AddField(ApplicationName);
  // The application version and the encoded login parameters share one field, separated by '\x02'.
  line.AddField(ApplicationVersion + '\x02' + FLoginParams.EncodeParams(false));
  // The login waits for its reply. A failed wait throws ELinkReplyError out of SendLogin.
  SendMessage(line, true);
}

}  // namespace hourglide
