// TLinkUpdateClientDataSet: statements that return no rows, and cached
// updates sent as generated statements.
#include "datasets/engine/database_error.h"
#include "datasets/client/link_client_dataset.h"
#include "serverlink/client/link_client_socket.h"

namespace hourglide {

namespace {

// Undoes a temporary change of a data set setting on every way out.
template <class Restore>
class OnExit {
 public:
  // The callable runs once, in the destructor. Its exceptions are swallowed, since a throw during
  // unwinding would end the program.
  explicit OnExit(Restore restore) : FRestore(std::move(restore)) {}
  ~OnExit() {
    try {
      FRestore();
    } catch (...) {
    }
  }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  Restore FRestore;
};

// Only edit and insert count as an edit in progress.
bool isEditing(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

}  // namespace

TLinkUpdateClientDataSet::TLinkUpdateClientDataSet(std::string name)
    : TLinkBaseClientDataSet(std::move(name)) {}

void TLinkUpdateClientDataSet::ExecSQL() {
  // Reset first, so a call that fails leaves the count at 0.
  FRowsAffected = 0;
  TLinkClientSocket* connection = LinkClientSocket();
  if (!connection) throw EDatabaseError("No LinkClientSocket Assigned.");
  // A statement sent on a connection that is down would be lost without a
  // word; say so instead.
  if (!ConnectionUsable()) throw EDatabaseError("No Socket! or Socket Not Active");
  // Params are sent in encoded form beside the unchanged SQL text, or as an empty string when
  // there are none.
  const std::string params = Params().Count() > 0 ? Params().EncodeParams(false) : std::string();
  const std::string error = connection->SendExecute(this, DataBase, SQL().Text(), params, "", true);
  if (!error.empty()) throw EDatabaseError(error);
  // As with a select, an empty error from a connection that dropped during the wait is still a
  // failure.
  checkStillConnected();
}

void TLinkUpdateClientDataSet::SetUpdateTarget(const std::vector<std::string>& primeFields,
                                               const std::string& updateTableName,
                                               TLinkUpdateMethod updateMethod) {
  // An active data set's log is replaced by an empty one, which discards unapplied changes. An
  // inactive one keeps its state.
  if (Active()) CreateDeltaDataSet();
  PrimeFields = primeFields;
  UpdateTableName = updateTableName;
  SetUpdateMethod(updateMethod);
}

TUpdateTarget TLinkUpdateClientDataSet::updateTarget() const {
  TUpdateTarget t;
  t.UpdateTableName = UpdateTableName;
  t.PrimeFields = PrimeFields;
  t.UpdateMode = UpdateMode;
  // Each flag comes from one bit of SQLOptions. For example, a set soFetchMemos bit makes
  // FetchMemos true.
  t.FetchMemos = (SQLOptions & soFetchMemos) != 0;
  t.FetchBlobs = (SQLOptions & soFetchBlobs) != 0;
  t.FetchBytes = (SQLOptions & soFetchBytes) != 0;
  t.IgnoreAutoIncrement = (SQLOptions & soIgnoreAutoIncrement) != 0;
  t.AutoIncrementField = AutoIncrementField;
  t.OracleSequence = OracleSequence;
  return t;
}

std::vector<std::string> TLinkUpdateClientDataSet::GenerateStatements(TLinkParamList& blobParams) {
  TLinkClientSocket* connection = LinkClientSocket();
  TSQLCustomFieldSyntax custom;
  if (connection && connection->OnCustomSQLSyntax) {
    // Wraps the connection's hook so that it also receives this data set as its first argument.
    custom = [this, connection](TLinkCustomDataset& ds, const std::string& fieldName, std::string& result,
                                bool& handled) {
      connection->OnCustomSQLSyntax(*this, ds, fieldName, result, handled);
    };
  }
  TUpdateStatementGenerator generator(*this, updateTarget(), connection ? &connection->SQLSettings() : nullptr,
                                      std::move(custom));
  return generator.Generate(blobParams);
}

void TLinkUpdateClientDataSet::ApplyUpdates(int mode) {
  // A nested call returns at once, for example from DoAfterPost during the Post below.
  if (FApplying) return;
  FApplying = true;
  const bool scrollEvents = ScrollEvents();
  SetScrollEvents(false);
  // Scroll events and FApplying come back on every exit, including the early returns and throws
  // below.
  OnExit restore([&] {
    SetScrollEvents(scrollEvents);
    FApplying = false;
  });

  if (!UpdatesPending()) return;
  // A pending edit is posted before the checks, so it reaches the change log even when the request
  // is then refused.
  if (isEditing(State())) Post();
  if (!ConnectionUsable()) throw EDatabaseError("No LinkclientSocket or it is not connected!");
  if (mode != 0 && mode != 1)
    throw EDatabaseError("ApplyUpdates mode " + std::to_string(mode) +
                         " (server transactions) is not supported; use mode 0 or 1");

  TLinkClientSocket* connection = LinkClientSocket();
  const TBookmark bookmark = GetBookmark();
  std::string error;
  {
    DisableControls();
    // The position and the controls come back before the result is handled below, so OnPostError
    // and CancelUpdates see the restored row.
    OnExit enable([&] {
      if (BookmarkValid(bookmark)) GotoBookmark(bookmark);
      EnableControls();
    });
    TLinkParamList blobParams;
    std::vector<std::string> lines = GenerateStatements(blobParams);
    // Mode 0 removes the first and last lines, which are the transaction statements. Example:
    // three lines keep only the middle one. With fewer than two lines nothing is removed.
    if (mode == 0 && lines.size() >= 2) {
      lines.erase(lines.begin());
      lines.pop_back();
    }
    if (!lines.empty()) {
      std::string sql;
      for (const auto& line : lines) sql += line + "\r\n";
      const std::string params = blobParams.Count() > 0 ? blobParams.EncodeParams(false) : std::string();
      error = connection->SendExecute(this, DataBase, sql, params, "", true);
      // A link lost during the wait turns an empty answer into an error.
      if (error.empty() && !ConnectionUsable()) error = "No Socket! or Socket Not Active";
    }
  }

  if (error.empty()) {
    // On success the log is emptied and the local rows stay as edited.
    if (DeltaDataSet()) DeltaDataSet()->EmptyDataSet();
    return;
  }
  if (!OnPostError) {
    // With no handler, every local change is undone, the log is emptied and the error is raised.
    CancelUpdates();
    if (DeltaDataSet()) DeltaDataSet()->EmptyDataSet();
    throw EDatabaseError(error);
  }
  EDatabaseError failure(error);
  TDataAction action = TDataAction::daFail;
  OnPostError(this, failure, action);
  // The handler's action starts as daFail. A retry only returns to the bookmark and keeps the log,
  // while any other action reverts the current record.
  if (action == TDataAction::daRetry) {
    if (BookmarkValid(bookmark)) GotoBookmark(bookmark);
  } else {
    RevertRecord();
  }
}

void TLinkUpdateClientDataSet::DoAfterPost() {
  TLinkBaseClientDataSet::DoAfterPost();
  // InternalCopy is set while CancelUpdates and RevertRecord replay values, so those posts send
  // nothing.
  if (InternalCopy()) return;
  // An inserted row's log record gets its row id before any statements are generated from the log.
  StampInsertedRow();
  // With umAfterPost each post or delete is sent at once, without the transaction statements.
  if (UpdateMethod() == umAfterPost && !FApplying) ApplyUpdates(0);
}

void TLinkUpdateClientDataSet::DoAfterDelete() {
  TLinkBaseClientDataSet::DoAfterDelete();
  if (InternalCopy()) return;
  if (UpdateMethod() == umAfterPost && !FApplying) ApplyUpdates(0);
}

}  // namespace hourglide
