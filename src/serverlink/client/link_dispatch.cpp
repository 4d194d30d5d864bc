// Receive side of TLinkClientSocket: reading the socket, cutting frames,
// decoding and dispatching every reply and notification by its token.
#include <QTcpSocket>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/format_settings.h"
#include "common/number_text.h"
#include "common/text.h"
#include "serverlink/client/link_client_errors.h"
#include "serverlink/client/link_client_socket.h"
#include "serverlink/client/link_dataset_receiver.h"
#include "serverlink/codec/link_string_line.h"
#include "serverlink/codec/link_wire.h"

namespace hourglide {

namespace {

// Replies whose handling ends the reply wait.
bool releasesWait(int token) {
  // Each token listed here calls ReleaseReplyWait in its own handler once it succeeds. The catch
  // in handleMessage uses the same list to release the wait when the handler throws before
  // reaching that call, so a requester never waits for a reply that has already come and failed.
  switch (token) {
    case tkWaitRelease:
    case tkRowData:
    case tkRowData2:
    case tkSQLError:
    case tkLogin:
    case tkBlobUpdateError:
    case tkBlobStream:
    case tkClientUpgrade:
    case tkDataSetCompletion:
    case tkPendingError:
    case tkPendingError2:
      return true;
    default:
      return false;
  }
}

// Replies that release the wait depending on a field; when their handling
// fails before that field is known, the wait is released too.
bool mayReleaseWait(int token) {
  // Coded parameter replies release the wait only when their error flag is positive, and custom
  // object replies only when their result is positive. If decoding throws before that field is
  // read, the catch releases the wait anyway.
  return token == tkCodedParams || token == tkCodedParamsToDataSet || token == tkCustomObject;
}

// An SQL error text equal to these five bytes, including the trailing control byte, is treated as
// no error by handleSQLError. The explicit length keeps that last byte in the comparison value.
const std::string kNoErrorText("NULL\x04", 5);

// Every field the header announces must lie inside the body. The fields are
// read on demand, by the handler of each token; checked here, a broken line is
// refused before any handler acts on its first fields.
void checkFieldsInsideBody(const TLinkStringLine& line) {
  // The body size is widened to 64 bits so that End - 1 and the comparison cannot overflow.
  const int64_t body = static_cast<int64_t>(line.Body().size());
  for (int k = 1; k <= TLinkStringLine::MaxFields; ++k) {
    const auto& d = line.Descriptor(k);
    // A descriptor whose Start and End are both 0 marks an absent field and is not checked.
    if (d.Start == 0 && d.End == 0) continue;
    // Start is 1-based and End may be one past the body. With a 10-byte body, a field with Start 3
    // and End 11 passes, while End 12 or Start 0 with End 5 is refused.
    if (d.Start < 1 || d.End < d.Start || int64_t{d.End} - 1 > body)
      throw EStringLineException("LINKSTRINGLINE ERROR: Field " + std::to_string(k) +
                                 " lies outside the message body.");
  }
}

}  // namespace

// Holds the output stream for one transferred file and the bytes written to it so far.
// handleFileTransfer keeps it in FTransfers under the full path, so that later chunks for the same
// path append to the open stream.
struct TLinkClientSocket::Transfer {
  std::ofstream file;
  int64_t received = 0;
};

// ---- Reading ------------------------------------------------------------------

void TLinkClientSocket::readAvailable() {
  // OnRead fires at most once per call, before any bytes are taken, and only when something is
  // waiting.
  if (FSocket->bytesAvailable() > 0 && OnRead) OnRead(*this);
  // Straight into the message stack's buffer.
  bool received = false;
  for (;;) {
    const qint64 available = FSocket->bytesAvailable();
    if (available <= 0) break;
    // Reads go straight into space reserved in the message stack. Commit then accounts only for
    // the n bytes actually read, which may be fewer than reserved.
    const qint64 n = FSocket->read(FMessageStack.Reserve(static_cast<std::size_t>(available)), available);
    if (n <= 0) break;
    FMessageStack.Commit(static_cast<std::size_t>(n));
    received = true;
  }
  if (received) {
    // Only a call that actually received bytes reports progress to FSmartWait and tries to cut
    // frames.
    FSmartWait->NoteProgress();
    try {
      // Cuts complete frames out of the buffered bytes and queues them. An unreadable size prefix
      // throws, and the stream cannot be resynchronised after it.
      FMessageStack.ExtractFrames();
    } catch (const Exception& e) {
      // The stream cannot be resynchronised: the frames complete before the
      // bad size are still delivered, then the buffer is emptied and the
      // connection closed, so that the next connection starts clean.
      FMessageStack.DiscardBuffer();
      processFrames();
      // The failure is reported through failUnreadableReply only while the connection is still
      // active.
      if (FActive) failUnreadableReply(e.Message());
      return;
    }
    // What stays buffered is the start of an incomplete frame, whose first four bytes hold its
    // size without the prefix. With a prefix of 996 and 300 bytes held, OnReadProgress gets a
    // total of 1000 and 300 received.
    const std::string_view held = FMessageStack.Buffered();
    if (ProgressBar && OnReadProgress && held.size() >= 4)
      OnReadProgress(*this, int64_t{wire::GetInt32(held.data())} + 4, static_cast<int64_t>(held.size()));
  }
  processFrames();
}

void TLinkClientSocket::processFrames() {
  // Every queued frame is handled, also when an earlier one fails; each
  // failure is reported on its own.
  while (FMessageStack.HasFrame()) {
    // The frame leaves the queue before it is handled, so a throwing handler cannot cause the same
    // frame to be handled again.
    std::string frame = FMessageStack.TakeFrame();
    try {
      handleFrame(std::move(frame));
    } catch (const std::exception& e) {
      report(e);
    }
  }
}

void TLinkClientSocket::handleFrame(std::string frame) {
  // The transform events are rebuilt for every frame, so handlers assigned or cleared between
  // frames take effect at once. An unset handler becomes a null event.
  FTransform.OnDecrypt = OnDecrypt ? TLinkTransform::TTransformEvent([this](TLinkTransform&, std::string& s) {
    OnDecrypt(*this, s);
  })
                                   : nullptr;
  FTransform.OnDecompress = OnDecompress ? TLinkTransform::TTransformEvent([this](TLinkTransform&, std::string& s) {
    OnDecompress(*this, s);
  })
                                         : nullptr;
  TLinkStringLine line;
  try {
    // Decryption and decompression start at offset 4, leaving the size prefix alone. An empty
    // result carries no message and is dropped silently.
    FTransform.TransformIncoming(frame, 4);  // after the size prefix
    if (frame.empty()) return;
    line.AdoptMessage(std::move(frame));
    checkFieldsInsideBody(line);
  } catch (const std::exception& e) {
    // A frame that is not a message says the stream is broken (or hostile):
    // what follows cannot be trusted either.
    failUnreadableReply(e.what());
    return;
  }
  // Dispatch runs under FDispatchLock. The mutex is recursive, so the same thread can dispatch
  // again from inside a handler without deadlock.
  std::lock_guard<std::recursive_mutex> lock(FDispatchLock);
  handleMessage(line);
  // The released body goes back through the transform to the message stack so its buffer can be
  // reused for the next frame.
  FMessageStack.RecycleBuffer(FTransform.RecycleBuffer(line.ReleaseBody()));
}

// ---- Dispatch -------------------------------------------------------------------

void TLinkClientSocket::handleMessage(TLinkStringLine& line) {
  // Only the low seven bits select the handler; for example, a token byte of 0x85 dispatches as 5.
  const int token = line.Token() & 0x7F;
  // The receiver is looked up by the request identifier before any field is read. It is null when
  // no data set holds that identifier, and every use below checks for that.
  LinkDataSetReceiver* dataSet = FindDataSet(line.RequestId());
  try {
    switch (token) {
      case tkFieldDefinitions:
      case tkFieldDefinitions2: {
        const std::string text = line.NextString();
        // FFieldsOnly applies only to the next field definition reply and is reset here whether or
        // not a receiver exists. A select with RowsToReturn 0 gets no row reply, so receiveRows
        // gets marker 0 and the definitions text instead. This reply does not release the wait.
        const bool fieldsOnly = FFieldsOnly;
        FFieldsOnly = false;
        if (dataSet != nullptr) {
          dataSet->receiveFieldDefinitions(text);
          if (fieldsOnly) dataSet->receiveRows(0, text);
        }
        break;
      }
      case tkWaitRelease:
        ReleaseReplyWait();
        break;
      case tkRowData:
      case tkRowData2:
        handleRowData(line, dataSet);
        break;
      case tkSQLError:
        handleSQLError(line);
        break;
      case tkChatMessage: {
        const std::string text = line.NextString();
        if (OnChatMessage) OnChatMessage(*this, text);
        break;
      }
      case tkMessageText:
      case tkMessageText2: {
        const std::string text = line.NextString();
        if (showMessage) {
          showMessage(text);
        } else {
          report(text);
        }
        break;
      }
      case tkServerBroadcast: {
        const std::string text = line.NextString();
        if (OnServerBroadcast) OnServerBroadcast(*this, text);
        break;
      }
      case tkCodedMessage: {
        const int32_t msgId = line.NextInteger();
        const std::string text = line.NextString();
        if (OnCodedMessage) OnCodedMessage(*this, msgId, text);
        break;
      }
      case tkCodedStream:
        // The fields are read only when OnCodedStream is set; otherwise the message is ignored
        // unread.
        if (OnCodedStream) {
          const int32_t msgId = line.NextInteger();
          const std::string bytes = line.NextStream();
          OnCodedStream(*this, msgId, bytes);
        }
        break;
      case tkLogin:
        handleLoginReply(line);
        break;
      case tkReconnect:
      case tkAnchorReconnect:
      case tkRedirect:
        handleReconnect(token, line);
        break;
      case tkTextNotification:
      case tkMetadata: {
        const std::string text = line.NextString();
        if (OnTextNotification) OnTextNotification(*this, token, text);
        break;
      }
      case tkBlobUpdateError: {
        const std::string text = line.NextString();
        // The wait is released before the throw, so the requester resumes while the exception goes
        // to processFrames. An empty text means the blob was updated.
        ReleaseReplyWait();
        if (!text.empty()) throw ELinkSQLException("Blob Did Not Update On the Server\r" + text);
        break;
      }
      case tkBlobStream: {
        const std::string first = line.NextString();
        const std::string second = line.NextString();
        const int32_t flag = line.NextInteger();
        const std::string bytes = line.NextStream();
        // Flag 1 means the stream bytes are an error text for the requester, not blob data.
        if (flag == 1) {
          setPendingError(bytes);
        } else if (dataSet != nullptr) {
          dataSet->receiveBlobStream(first, second, bytes);
        }
        ReleaseReplyWait();
        break;
      }
      case tkTerminate:
        handleTerminate(line.NextString());
        break;
      case tkDataSetText: {
        const std::string text = line.NextString();
        if (dataSet != nullptr) dataSet->receiveDataSetText(text);
        break;
      }
      case tkCodedParams:
      case tkCodedParamsToDataSet:
        handleCodedParams(token, line, dataSet);
        break;
      case tkDataSetNumber: {
        const int32_t value = line.NextInteger();
        if (dataSet != nullptr) dataSet->receiveDataSetNumber(value);
        break;
      }
      case tkDataSetParams: {
        TLinkParamList params;
        params.DecodeParams(line.NextString());
        // The list is decoded before FDataSetLock is taken. Only the receiver call runs under the
        // lock.
        std::lock_guard<std::recursive_mutex> lock(FDataSetLock);
        if (dataSet != nullptr) dataSet->receiveParamList(params);
        break;
      }
      case tkClientUpgrade:
        // A program image sent by the server is never saved or started; the
        // request that waited for it goes on.
        ProgressBar = false;
        // ProgressBar is switched off, which stops further OnReadProgress calls from
        // readAvailable.
        ReleaseReplyWait();
        break;
      case tkClientUpgradeNotice:
        break;
      case tkDataSetCompletion:
        // The wait is released before receiveCompletion, as the receiver interface promises.
        ReleaseReplyWait();
        if (dataSet != nullptr) dataSet->receiveCompletion();
        break;
      case tkBroadcastRegistration: {  // received: data set text, second form
        const std::string text = line.NextString();
        std::lock_guard<std::recursive_mutex> lock(FDataSetLock);
        if (dataSet != nullptr) dataSet->receiveDataSetText2(text);
        break;
      }
      case tkServerInfo: {
        const int32_t code = line.NextInteger();
        TLinkParamList params;
        params.DecodeParams(line.NextString());
        if (OnServerUtilityInfoEvent) OnServerUtilityInfoEvent(*this, code, params);
        handleServerInfo(code, params);
        break;
      }
      case tkCustomObject:
        handleCustomObject(line);
        break;
      case tkPendingError: {
        const std::string text = line.NextString();
        ReleaseReplyWait();
        setPendingError(text);
        break;
      }
      case tkDataSetTexts: {
        TLinkParamList params;
        params.DecodeParams(line.NextString());
        std::lock_guard<std::recursive_mutex> lock(FDataSetLock);
        for (int i = 0; i < params.Count(); ++i) {
          const TLinkParamItem& item = params.Items(i);
          int32_t id = 0;
          // Each item name holds a data set identifier as text: " 12 " trims to 12. Names that are
          // not numbers and identifiers with no registered data set are skipped.
          if (!TryStrToInt(Trim(item.Name()), id)) continue;
          if (LinkDataSetReceiver* target = FindDataSet(id)) target->receiveDataSetText2(item.ValueText());
        }
        break;
      }
      case tkPendingError2: {
        const std::string text = line.NextString();
        // Unlike tkPendingError, the error is stored before the wait is released.
        setPendingError(text);
        ReleaseReplyWait();
        break;
      }
      default:
        // Client-to-server tokens, tokens above 60 and unknown ones.
        break;
    }
  } catch (const std::exception& e) {
    // A reply that should have ended the wait and failed still ends it: no
    // further reply will come. The requester then sees the failure as its
    // error text; without a waiting requester the failure is reported.
    if (releasesWait(token) || mayReleaseWait(token)) {
      // Waiting is read before the release, because ReleaseReplyWait ends it. A waiting requester
      // gets the failure as its pending error and the exception stops here. Otherwise it is
      // rethrown, and processFrames reports it.
      const bool waiting = Waiting();
      ReleaseReplyWait();
      if (waiting) {
        setPendingError(e.what());
        return;
      }
    }
    throw;
  }
}

void TLinkClientSocket::handleRowData(TLinkStringLine& line, LinkDataSetReceiver* dataSet) {
  // Fields are the packet marker, the rows text and, only when FServerVersion is not negative, a
  // compression flag. With a negative version the rows are taken as uncompressed.
  const int32_t marker = line.NextInteger();
  // The rows are the bulk of the message: they are read in place.
  const std::string_view text = line.NextView();
  const int32_t compressed = FServerVersion >= 0 ? line.NextInteger() : 0;
  std::string inflated;
  // The returned view points either into the message or into inflated, which lives until the end
  // of this method, after receiveRows has used it.
  const std::string_view rows = FTransform.InflateRowsText(text, compressed, inflated);
  if (dataSet != nullptr) dataSet->receiveRows(marker, rows);
  // The release comes after receiveRows, so the data set holds its rows before the requester
  // resumes.
  ReleaseReplyWait();
}

void TLinkClientSocket::handleSQLError(TLinkStringLine& line) {
  // The error is marked pending before the text is examined, even when it later turns out empty.
  FErrorPending = true;
  std::string text = line.NextString();
  // FExpectingReply is captured before ReleaseReplyWait, which may change it.
  const bool expected = FExpectingReply;
  ReleaseReplyWait();
  // A \x02 byte marks an encoded parameter list after the first character. A custom handler then
  // receives the whole list, and nothing more happens here; otherwise the first item's display
  // text becomes the error text.
  if (text.find('\x02') != std::string::npos) {
    TLinkParamList params;
    params.DecodeParams(std::string_view(text).substr(1));
    if (OnCustomSQLError) {
      OnCustomSQLError(*this, params);
      return;
    }
    text = params.Count() > 0 ? params.Items(0).AsDisplayText() : std::string();
  }
  if (text.empty() || text == kNoErrorText) return;
  // The status bar is used only when both seToStatusBar and seAsExceptions are set and a status
  // bar exists.
  if ((SQLErrorHandling & (seToStatusBar | seAsExceptions)) == (seToStatusBar | seAsExceptions) &&
      FStatusBar != nullptr)
    FStatusBar->showSQLError(text);
  if (OnSQLError) OnSQLError(*this, text);
  // Without seAsExceptions, the text only reaches OnSQLError and FPendingError is left alone.
  if ((SQLErrorHandling & seAsExceptions) == 0) return;
  FPendingError = text;
  // With no reply expected and FRaiseAtOnce set, the error is thrown immediately instead of left
  // pending. Both the pending text and the flag are cleared, so this applies to one error only.
  if (!expected && FRaiseAtOnce) {
    FPendingError.clear();
    FRaiseAtOnce = false;
    throw ELinkSQLException(text);
  }
}

void TLinkClientSocket::setPendingError(const std::string& text) {
  // Every reply that leaves an error text marks it pending, so that the
  // requester does not take a failure for success.
  FPendingError = text;
  FErrorPending = true;
}

void TLinkClientSocket::handleLoginReply(TLinkStringLine& line) {
  const int32_t result = line.NextInteger();
  // On its own login, a result outside 0 to 3 counts as Refused. The role field is present when
  // descriptor 2 has a start, and only its first character is kept. A missing message falls back
  // to the text for the result.
  if (FOwnLogin) {
    // Hourglide Server adds the role and a message after the result.
    FLoginReply = TLoginReply{TLoginResult::Refused, 0, {}};
    if (result >= 0 && result <= 3) FLoginReply.Result = static_cast<TLoginResult>(result);
    if (line.Descriptor(2).Start != 0) {
      const std::string role = line.NextString();
      if (!role.empty()) FLoginReply.Role = role[0];
      if (line.Descriptor(3).Start != 0) FLoginReply.Message = line.NextString();
    }
    if (FLoginReply.Message.empty()) FLoginReply.Message = LoginResultText(FLoginReply.Result);
    FLoginAnswered = true;
    ReleaseReplyWait();
    return;
  }
  ReleaseReplyWait();
  // Otherwise, OnLoginAttempt gets success only when the result is 1. With no handler, only result
  // 0 shows the message and terminates; any other value is ignored.
  if (OnLoginAttempt) {
    OnLoginAttempt(*this, result == 1);
  } else if (result == 0) {
    if (showMessage) showMessage("Bad Login Attempt.  Your User Name and Password was not validated at the server.");
    terminate();
  }
}

void TLinkClientSocket::handleTerminate(const std::string& text) {
  bool handled = false;
  // A handler that sets handled keeps the connection up; otherwise it is deactivated and
  // terminated.
  if (OnTerminateMessageFromServer) OnTerminateMessageFromServer(*this, text, handled);
  if (handled) return;
  SetActive(false);
  terminate();
}

void TLinkClientSocket::handleReconnect(int token, TLinkStringLine& line) {
  switch (token) {
    case tkReconnect:
      // A plain reconnect toggles the connection without waiting between the steps. The anchor
      // reconnect waits until the connection is down, then up.
      SetActive(false);
      SetActive(true);
      setAnchorStatus(TACConnectedToServer);
      break;
    case tkAnchorReconnect:
      setAnchorStatus(TACNoAnchor);
      SetActive(false);
      waitUntilDown();
      SetActive(true);
      waitUntilUp();
      break;
    case tkRedirect: {
      TLinkParamList params;
      params.DecodeParams(line.NextString());
      if (params.Count() == 0) return;
      const std::string target = Trim(params.Items(0).AsDisplayText());
      // The current address and port are captured before the redirect replaces them, and are
      // stored as the anchor address.
      const std::string anchor = FAddress + ":" + IntToStr(FPort);
      setAnchorStatus(TAAnchorReDirect);
      SetActive(false);
      waitUntilDown();
      // A target such as "alpha:2011" sets address alpha and port 2011. "alpha" alone keeps the
      // old port, and so does a port that is not a number.
      const auto colon = target.find(':');
      FAddress = target.substr(0, colon);
      FHost.clear();
      if (colon != std::string::npos) FPort = StrToIntDef(target.substr(colon + 1), FPort);
      FAnchorAddress = anchor;
      FRedirectActive = true;
      SetActive(true);
      break;
    }
    default:
      break;
  }
}

void TLinkClientSocket::handleServerInfo(int32_t code, TLinkParamList& params) {
  switch (code) {
    // Code 6 carries the server version. With a local separator '.' and the text "2,5", no '.' is
    // found and text[1] is ',', so that becomes the separator and the version is 2.5.
    case 6: {
      if (params.Count() == 0) return;
      const std::string text = Trim(params.Items(0).AsDisplayText());
      TFormatSettings settings = FormatSettings();
      if (text.find(settings.DecimalSeparator) == std::string::npos) {
        // The server writes its own separator; a digit in second place means
        // there is none ("26"), and the number is read as it stands.
        settings.DecimalSeparator =
            text.size() > 1 && (std::isdigit(static_cast<unsigned char>(text[1])) == 0) ? text[1] : '.';
      }
      FServerVersion = StrToFloat(text, settings);
      break;
    }
    case 13: {
      // The cache is emptied first and marked cached only after the whole decode. A missing
      // decoder, an empty list or a throwing decoder leaves CachedMetaData refusing every name.
      FMetaDataCache.clear();
      FMetaDataCached = false;
      if (params.Count() == 0 || !metaDataDecoder) return;
      for (auto& [name, image] : metaDataDecoder(params.Items(0).ValueText())) FMetaDataCache[name] = image;
      FMetaDataCached = true;
      break;
    }
    case 14: {
      // Only masks and options present in the list overwrite the current SQL settings.
      if (const TLinkParamItem* item = params.FindParam("DateMaskForSQL")) FSQL.DateMaskForSQL = item->AsString();
      if (const TLinkParamItem* item = params.FindParam("DateTimeMaskForSQL"))
        FSQL.DateTimeMaskForSQL = item->AsString();
      if (const TLinkParamItem* item = params.FindParam("TimeMaskForSQL")) FSQL.TimeMaskForSQL = item->AsString();
      if (const TLinkParamItem* item = params.FindParam("SQLOptions"))
        FSQL.SQLOptions = static_cast<TLinkServerSQLOptions>(item->AsInteger() & 0x3FF);
      if (const TLinkParamItem* item = params.FindParam("UpdateSQLSyntax")) {
        const int32_t syntax = item->AsInteger();
        // A syntax value outside the usODBC to usOracle range leaves the current syntax unchanged.
        if (syntax >= usODBC && syntax <= usOracle) FSQL.UpdateSQLSyntax = static_cast<TUpdateSQLSyntax>(syntax);
      }
      break;
    }
    case 15:
      // An upgrade program ("Patcher") sent by the server is never saved.
      break;
    default:
      break;
  }
}

const std::string& TLinkClientSocket::CachedMetaData(const std::string& name) const {
  // The lookup compares names with SameText, so case is ignored. It throws when the cache is not
  // filled or the name is absent.
  if (!FMetaDataCached) throw ELinkConnectException("MetaData Not Cached!");
  for (const auto& [key, image] : FMetaDataCache)
    if (SameText(key, name)) return image;
  throw ELinkConnectException(name + " not found in cache");
}

void TLinkClientSocket::handleCodedParams(int token, TLinkStringLine& line, LinkDataSetReceiver* dataSet) {
  const int32_t msgId = line.NextInteger();
  TLinkParamList params;
  params.DecodeParams(line.NextString());
  const int32_t errorFlag = line.NextInteger();
  // The file transfer and rows-affected messages are consumed here and never passed on to
  // OnCodedParamList.
  const bool own = msgId == kMsgFileTransfer || msgId == kMsgRowsAffected;
  if (msgId == kMsgFileTransfer) {
    handleFileTransfer(params);
  } else if (msgId == kMsgRowsAffected) {
    // The rows-affected target is chosen by the DatasetId parameter, not by the identifier of the
    // request.
    const int32_t id = params.ParamByName("DatasetId").AsInteger();
    if (LinkDataSetReceiver* target = FindDataSet(id))
      target->receiveRowsAffected(params.ParamByName("RowsAffected").AsInteger());
  } else if (token == tkCodedParamsToDataSet && dataSet != nullptr) {
    dataSet->receiveOutputParams(params);
  }
  // A positive error flag releases the wait and leaves the encoded list as the pending error text.
  // Without it, no wait is released here, and only tkCodedParams reaches OnCodedParamList.
  if (errorFlag > 0) {
    ReleaseReplyWait();
    setPendingError(params.EncodeParams(true));
  } else if (!own && token == tkCodedParams) {
    if (OnCodedParamList) OnCodedParamList(*this, msgId, params);
  }
}

void TLinkClientSocket::handleFileTransfer(const TLinkParamList& params) {
  const std::string name = params.ParamByName("LocalFileName").AsString();
  // The server names the file: it is kept inside the transfer folder. Absolute
  // names, drive letters and ".." are refused.
  std::string relative;
  // Empty names, names with a NUL byte and names with a colon, which covers drive letters, are
  // refused before any other check.
  bool refused = name.empty() || name.find('\0') != std::string::npos || name.find(':') != std::string::npos;
  std::string normalised = name;
  for (char& c : normalised)
    if (c == '\\') c = '/';
  // Backslashes have already become slashes, so a leading backslash is refused here as well.
  if (!normalised.empty() && normalised[0] == '/') refused = true;
  std::size_t start = 0;
  // The loop also runs for the last segment, because start may equal the size. For example,
  // "a\.\b//c.txt" becomes "a/b/c.txt", and "x/../y" is refused.
  while (!refused && start <= normalised.size()) {
    std::size_t end = normalised.find('/', start);
    if (end == std::string::npos) end = normalised.size();
    const std::string part = normalised.substr(start, end - start);
    if (part == "..") refused = true;
    if (!part.empty() && part != ".") relative += (relative.empty() ? "" : "/") + part;
    start = end + 1;
  }
  // A name made only of separators and "." segments, such as "./", leaves relative empty and is
  // refused.
  if (refused || relative.empty()) throw Exception("File name refused from the server: " + name);

  const std::string path = TransferFolder() + relative;
  auto found = FTransfers.find(path);
  // The first chunk for a path creates its folders and truncates the file. Errors creating the
  // folders are ignored here, because the open check below catches them.
  if (found == FTransfers.end()) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    auto transfer = std::make_shared<Transfer>();
    transfer->file.open(path, std::ios::binary | std::ios::trunc);
    if (!transfer->file) throw Exception("Cannot create the file " + path);
    found = FTransfers.emplace(path, std::move(transfer)).first;
  }
  Transfer& transfer = *found->second;
  const std::string data = params.ParamByName("Data").AsBlob();
  transfer.file.write(data.data(), static_cast<std::streamsize>(data.size()));
  transfer.received += static_cast<int64_t>(data.size());
  // After a failed write the entry is dropped and its stream closed, so a later chunk for the same
  // path starts a new, truncated file.
  if (!transfer.file) {
    FTransfers.erase(found);
    throw Exception("Cannot write the file " + path);
  }
  if (OnFileTransferProgress) {
    int64_t size = 0;
    // A missing or unreadable FileSize is reported as 0.
    if (const TLinkParamItem* item = params.FindParam("FileSize")) TryStrToInt64(item->AsString(), size);
    OnFileTransferProgress(*this, path, size, transfer.received);
  }
  const TLinkParamItem* finished = params.FindParam("Finished");
  // Finished compared case-insensitively with "True" closes the file. Without it the stream stays
  // open until closeTransfers.
  if (finished != nullptr && SameText(finished->AsString(), "True")) FTransfers.erase(found);
}

// Clearing the map destroys every Transfer and so closes its stream.
void TLinkClientSocket::closeTransfers() { FTransfers.clear(); }

void TLinkClientSocket::handleCustomObject(TLinkStringLine& line) {
  // This inner integer is passed to OnCustomObject as its token. It is not the message token.
  const int32_t token = line.NextInteger();
  TLinkParamList params;
  params.DecodeParams(line.NextString());
  const std::string objectName = line.NextString();
  const int32_t result = line.NextInteger();
  // A result of 0 or less is a notification: it goes to the handler, and the reply wait is left as
  // it is.
  if (result <= 0) {
    if (OnCustomObject) OnCustomObject(*this, token, objectName, params);
    return;
  }
  ReleaseReplyWait();
  // Result 2000 throws with the first item's display text, or an empty text if there is none. Any
  // other positive result leaves the encoded list as the pending error.
  if (result == 2000) throw Exception(params.Count() > 0 ? params.Items(0).AsDisplayText() : std::string());
  setPendingError(params.EncodeParams(true));
}

}  // namespace hourglide
