// TLinkSQLLines and TLinkBaseClientDataSet: the statement, its parameters, the
// select and its packets, and the data set's place on the connection.
#include "datasets/client/link_client_dataset.h"

#include <cstdio>

#include "common/text.h"
#include "datasets/wire/block_decoder.h"
#include "datasets/engine/database_error.h"
#include "datasets/sql/sql_params.h"
#include "serverlink/client/link_client_socket.h"

namespace hourglide {

// --- TLinkSQLLines -------------------------------------------------------------------------

std::string TLinkSQLLines::Text() const { return SQLLinesText(FLines); }

// Between BeginUpdate and EndUpdate a change only sets FPending, and OnChange is not called.
void TLinkSQLLines::changed() {
  if (FUpdating > 0) {
    FPending = true;
    return;
  }
  if (OnChange) OnChange();
}

void TLinkSQLLines::EndUpdate() {
  // The event fires only when the outermost EndUpdate brings the count to zero and something
  // changed. Example: Begin, Begin, Add, End gives no event, and the second End gives one. An
  // EndUpdate without a Begin does nothing.
  if (FUpdating > 0 && --FUpdating == 0 && FPending) {
    FPending = false;
    if (OnChange) OnChange();
  }
}

void TLinkSQLLines::Add(const std::string& line) {
  FLines.push_back(line);
  changed();
}

void TLinkSQLLines::SetLine(int index, const std::string& line) {
  // at() throws std::out_of_range for a bad index. Delete erases without a check, so its index
  // must lie between 0 and Count()-1.
  FLines.at(static_cast<size_t>(index)) = line;
  changed();
}

void TLinkSQLLines::Delete(int index) {
  FLines.erase(FLines.begin() + index);
  changed();
}

void TLinkSQLLines::Clear() {
  // Clearing an empty list reports no change.
  if (FLines.empty()) return;
  FLines.clear();
  changed();
}

void TLinkSQLLines::SetText(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // CR LF counts as one break. Example: "a\r\nb\n\nc" gives "a", "b", "", "c".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // A break at the end adds no empty last line, because only a non-empty remainder is kept.
  if (!line.empty()) lines.push_back(line);
  Assign(lines);
}

void TLinkSQLLines::Assign(const std::vector<std::string>& lines) {
  FLines = lines;
  changed();
}

// --- TLinkBaseClientDataSet -------------------------------------------------------------------

TLinkBaseClientDataSet::TLinkBaseClientDataSet(std::string name)
    : TLink2CustomAuditDataSet(std::move(name)) {
  // Cached updates stay off until SetUpdateTarget picks another method.
  SetUpdateMethod(umManual);
  // Each statement change, including one made through Assign, reaches sqlChanged.
  FSQL.OnChange = [this] { sqlChanged(); };
}

TLinkBaseClientDataSet::~TLinkBaseClientDataSet() {
  // Closing here, while this class is still whole, releases a server cursor.
  try {
    // Exceptions from Close are swallowed so that destruction goes on. The data set then leaves
    // the connection's deferred-open list.
    Close();
  } catch (...) {
  }
  if (FLinkClientSocket) FLinkClientSocket->RemoveDeferredOpen(this);
}

void TLinkBaseClientDataSet::SetLinkClientSocket(TLinkClientSocket* connection) {
  // With the same connection, the identifier and the deferred state are kept.
  if (connection == FLinkClientSocket) return;
  if (FLinkClientSocket) {
    FLinkClientSocket->RemoveDeferredOpen(this);
    FLinkClientSocket->RemoveDataSetIdentifier(this);
  }
  // A pending deferred open belonged to the old connection and is dropped.
  FDeferredOpen = false;
  FLinkClientSocket = connection;
  // Known to the connection from now on, so that its destruction reaches
  // this data set (connectionDestroyed).
  if (FLinkClientSocket) FLinkClientSocket->DataSetIdentifier(this);
}

// Only local state is reset and nothing is sent, because the connection is going away.
void TLinkBaseClientDataSet::connectionDestroyed() {
  FLinkClientSocket = nullptr;
  FDeferredOpen = false;
  FCursorHandle = 0;
}

bool TLinkBaseClientDataSet::ConnectionUsable() const {
  return FLinkClientSocket != nullptr && FLinkClientSocket->Connected();
}

void TLinkBaseClientDataSet::showInformation(const std::string& message) const {
  if (FLinkClientSocket && FLinkClientSocket->showMessage)
    FLinkClientSocket->showMessage(message);
  else
    std::fprintf(stderr, "%s\n", message.c_str());
}

void TLinkBaseClientDataSet::checkStillConnected() const {
  // A connection lost during the wait ends it without an answer; the
  // statement's fate is unknown, which must not pass for success.
  if (!ConnectionUsable()) throw EDatabaseError("No Socket! or Socket Not Active");
}

// --- Statement and parameters ----------------------------------------------------------------

void TLinkBaseClientDataSet::sqlChanged() {
  // Text without ':' leaves Params as they were.
  if (FSQL.Text().find(':') != std::string::npos) ParseParams();
}

void TLinkBaseClientDataSet::SetSQL(const std::vector<std::string>& lines) {
  const std::string text = SQLLinesText(lines);
  // Equal non-empty text returns without closing. An empty line list always closes and clears
  // TableName.
  if (!lines.empty() && text == FSQL.Text()) return;
  Close();
  FTableName.clear();
  FSQL.Assign(lines);
  // Assign has already reparsed through OnChange. This parse runs again only when that left Params
  // empty.
  if (text.find(':') != std::string::npos && FParams.Count() == 0) ParseParams();
}

void TLinkBaseClientDataSet::SetParams(const TLinkParamList& params) { params.CopyTo(FParams, true); }

void TLinkBaseClientDataSet::SetTableName(const std::string& name) {
  if (name == FTableName) return;
  FTableName = name;
  // Params are cleared even for an empty name, which leaves SQL unchanged.
  FParams.Clear();
  if (name.empty()) return;
  Close();
  FSQL.Assign({"SELECT * FROM " + name});
}

void TLinkBaseClientDataSet::SetOrderBy(const std::string& value) { FOrderBy = Trim(value); }

void TLinkBaseClientDataSet::ParseParams() {
  FParams.Clear();
  std::vector<std::string> names;
  try {
    names = ScanParamMarkers(FSQL.Text(), [this](const std::string& m) { showInformation(m); });
  } catch (const EDatabaseError&) {
    // An EDatabaseError passes through as it is. Any other Exception becomes an EDatabaseError
    // with the same message.
    throw;
  } catch (const Exception& e) {
    throw EDatabaseError(e.Message());
  }
  for (const auto& name : names) {
    // Each name becomes an input parameter of unknown type that is not null. Values are set by the
    // caller afterwards.
    TLinkParamItem& p = FParams.AddParam();
    p.SetName(name);
    p.SetParamType(ptInput);
    p.SetDataType(ftUnknown);
    p.SetIsNull(false);
  }
}

std::string TLinkBaseClientDataSet::SelectText() {
  // Example: FOrderBy "Name" with Ascending false gives "ORDER BY Name DESC".
  const std::string order =
      FOrderBy.empty() ? std::string() : "ORDER BY " + FOrderBy + (Ascending ? " ASC" : " DESC");
  if (FParams.Count() == 0) {
    std::string text = FSQL.Text();
    // Text() ends each line with CR LF, so the clause follows on a new line after a space.
    if (!order.empty()) text += " " + order;
    return text;
  }
  // A connection is needed only for substitution, which uses its SQL settings and custom syntax
  // hook.
  if (!FLinkClientSocket) throw EDatabaseError("No Socket! or Socket Not Active");
  std::vector<std::string> lines = FSQL.Lines();
  if (!order.empty()) lines.push_back(order);
  TSQLCustomParam custom;
  if (FLinkClientSocket->OnCustomParamSyntax) custom = FLinkClientSocket->OnCustomParamSyntax;
  return SubstituteParams(&FLinkClientSocket->SQLSettings(), FParams, lines, custom);
}

// --- Opening, packets, closing ---------------------------------------------------------------

void TLinkBaseClientDataSet::InternalOpen() {
  // FOpening is cleared here on an exception, and otherwise at the end of DoAfterOpen.
  FOpening = true;
  try {
    if (!FLinkClientSocket) throw EDatabaseError("No LinkClientSocket Assigned.");
    // A waiting data set whose connection has come up leaves the waiting list and opens now.
    if (FDeferredOpen && ConnectionUsable()) {
      FDeferredOpen = false;
      FLinkClientSocket->RemoveDeferredOpen(this);
    }
    // Without a usable connection or without lines, no request is sent and the base open still
    // runs. DoAfterOpen then queues a deferred open when the connection is not active.
    if (!FDeferredOpen && ConnectionUsable() && FSQL.Count() > 0) {
      const std::string sql = SelectText();
      // Reset so that a handle from an earlier select does not carry over into this one.
      FCursorHandle = 0;
      const std::string error =
          FLinkClientSocket->SendSelect(this, DataBase, sql, RowsToReturn, SQLOptions);
      if (!error.empty()) throw EDatabaseError(error);
      // An empty error from a connection that dropped during the wait is still a failure.
      checkStillConnected();
    }
    TLink2CustomAuditDataSet::InternalOpen();
  } catch (...) {
    FOpening = false;
    throw;
  }
}

void TLinkBaseClientDataSet::DoAfterOpen() {
  TLink2CustomAuditDataSet::DoAfterOpen();
  if (ConnectionUsable()) {
    // The event is raised only with a usable connection and no filter.
    if (OnAfterPopulate && !Filtered()) OnAfterPopulate(this);
  } else if (FLinkClientSocket && !FLinkClientSocket->Active()) {
    // Opened before the connection was up: try again once it is.
    FOpening = false;
    Close();
    FDeferredOpen = true;
    // Queued so that the connection can call openDeferred once it is up.
    FLinkClientSocket->AddDeferredOpen(this);
  }
  FOpening = false;
}

void TLinkBaseClientDataSet::openDeferred() {
  if (!FDeferredOpen) return;
  // Cleared before Open, because InternalOpen sends the select only when FDeferredOpen is false.
  FDeferredOpen = false;
  if (FLinkClientSocket) FLinkClientSocket->RemoveDeferredOpen(this);
  Open();
}

void TLinkBaseClientDataSet::receiveFieldDefinitions(const std::string& text) {
  std::vector<std::string> lines = DecodeFieldDefinitions(text);
  // A new field layout closes an active data set. The row store is then rebuilt from the new
  // definitions, and the old link list is discarded.
  if (Active()) Close();
  SetFastFields(std::move(lines));
  DisposeLinkList();
  BuildRowStore(true);
}

void TLinkBaseClientDataSet::receiveRows(int32_t packetMarker, std::string_view rows) {
  // Rows that arrive without earlier definitions get a row store built on the spot.
  if (!RowStore()) BuildRowStore(false);
  DecodeRowData(packetMarker, rows, *RowStore(), BlobStore(), FCursorHandle);
  // FFetching is set only inside fetchPacket, so this branch handles packets fetched during
  // GetRecord or InternalLast.
  if (FFetching) {
    // Rows were appended under a navigation in progress: the cursor stays on
    // its row, whose record may have moved in memory.
    DeriveCounter();
    SetCursorIndex(CursorIndex());
  } else if (Active()) {
    RowsChanged();
  }
}

bool TLinkBaseClientDataSet::canFetchPacket() const {
  // A handle above 0 means the server holds more rows, and -1 means the last packet came.
  // RowsToReturn -1 means everything came in one reply. The FFetching test blocks a nested fetch.
  return !FFetching && Active() && FCursorHandle > 0 && RowsToReturn > 0 && ConnectionUsable();
}

bool TLinkBaseClientDataSet::fetchPacket() {
  // The count taken before the request shows whether the packet added rows. A false result stops
  // GetRecord's loop.
  const int before = RecordCount();
  FFetching = true;
  try {
    FLinkClientSocket->SendNextPacketRequest(this, FCursorHandle, RowsToReturn, SQLOptions | soPackets);
  } catch (...) {
    FFetching = false;
    throw;
  }
  FFetching = false;
  // The connection is checked after FFetching is cleared, so a lost link throws with the flag
  // already reset.
  checkStillConnected();
  return RecordCount() > before;
}

TGetResult TLinkBaseClientDataSet::GetRecord(TGetMode mode, bool doCheck) {
  // Example: with RowsToReturn 100, moving past row 100 gives grEOF, one packet is fetched and the
  // read is retried. This repeats until the handle is no longer positive or a packet adds no rows.
  TGetResult result = TLink2CustomAuditDataSet::GetRecord(mode, doCheck);
  // Past the last row held: the server may have more.
  while (result == TGetResult::grEOF && mode == TGetMode::gmNext && canFetchPacket()) {
    if (!fetchPacket()) break;
    result = TLink2CustomAuditDataSet::GetRecord(mode, doCheck);
  }
  return result;
}

void TLinkBaseClientDataSet::InternalLast() {
  // Only one further packet is fetched, and Last then goes to the last row held.
  if (AutoFetchPackets && canFetchPacket()) fetchPacket();
  TLink2CustomAuditDataSet::InternalLast();
}

void TLinkBaseClientDataSet::InternalClose() {
  // Only an open server cursor on a usable connection is closed on the server. In every other case
  // the handle is just set to zero.
  if (FCursorHandle != 0 && ConnectionUsable()) {
    FLinkClientSocket->SendCloseCursor(this);
    // Stay known to the connection (under the new number it hands out).
    FLinkClientSocket->DataSetIdentifier(this);
  }
  FCursorHandle = 0;
  // Closing releases the rows; the next open asks the server again.
  SetDisposeOnClose(true);
  TLink2CustomAuditDataSet::InternalClose();
}

}  // namespace hourglide
