#pragma once
// The data set bound to one SQL statement on the server. Opening it sends the
// statement through the connection as a select and fills the in-memory data
// set with the result; ExecSQL sends a statement that returns no rows. Rows
// are then read locally. With cached updates switched on (SetUpdateTarget),
// local edits are recorded in the change log and ApplyUpdates sends them as
// generated INSERT, UPDATE and DELETE statements.
//
// Chain: TLink2CustomAuditDataSet (rows + change log) -> TLinkBaseClientDataSet
// (server link, select, packets, parameters) -> TLinkUpdateClientDataSet
// (execute, cached updates) -> TLinkClientDataSet.
//
// Not provided: stored procedures, metadata requests, server data sets and
// methods, providers, offline files, the delayed open, and ApplyUpdates modes
// 2 and 3 (server transactions), which raise EDatabaseError.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datasets/engine/audit_dataset.h"
#include "datasets/sql/sql_statements.h"
#include "serverlink/client/link_dataset_receiver.h"
#include "serverlink/codec/link_param_list.h"

namespace hourglide {

class TLinkClientSocket;

// The lines of a statement. Every change (also of a single line) is reported
// to the owner, which rebuilds its parameters from the markers.
class TLinkSQLLines {
 public:
  int Count() const { return static_cast<int>(FLines.size()); }
  const std::string& operator[](int index) const { return FLines.at(static_cast<size_t>(index)); }
  const std::vector<std::string>& Lines() const { return FLines; }
  // Every line followed by CR LF.
  std::string Text() const;

  void Add(const std::string& line);
  void SetLine(int index, const std::string& line);
  void Delete(int index);
  void Clear();
  // Replaces the lines; the text is split at CR LF, LF or CR.
  void SetText(const std::string& text);
  void Assign(const std::vector<std::string>& lines);
  // Changes between the two are reported once, at EndUpdate.
  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();

  std::function<void()> OnChange;

 private:
  void changed();
  std::vector<std::string> FLines;
  int FUpdating = 0;
  bool FPending = false;
};

class TLinkBaseClientDataSet : public TLink2CustomAuditDataSet, public LinkDataSetReceiver {
 public:
  explicit TLinkBaseClientDataSet(std::string name = {});
  ~TLinkBaseClientDataSet() override;

  // --- Properties ------------------------------------------------------------------
  TLinkClientSocket* LinkClientSocket() const { return FLinkClientSocket; }
  void SetLinkClientSocket(TLinkClientSocket* connection);

  // The statement. Editing its lines rebuilds Params when the new text holds a
  // ":"; SetSQL replaces it as a whole (closing the data set, clearing
  // TableName) unless the text is the same.
  TLinkSQLLines& SQL() { return FSQL; }
  const TLinkSQLLines& SQL() const { return FSQL; }
  void SetSQL(const std::vector<std::string>& lines);

  TLinkParamList& Params() { return FParams; }
  void SetParams(const TLinkParamList& params);

  // A different name clears Params; a non-empty one also closes the data set
  // and makes SQL "SELECT * FROM " + name.
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& name);

  std::string DataBase;
  // Rows per packet; -1 fetches all rows in one reply.
  int32_t RowsToReturn = -1;
  // Moving to the last row first fetches a further packet.
  bool AutoFetchPackets = true;
  // Select options (the connection's TLinkSelectSQLOption values, summed).
  int32_t SQLOptions = 0;
  const std::string& OrderBy() const { return FOrderBy; }
  void SetOrderBy(const std::string& value);
  bool Ascending = true;
  std::string EditMode = "Read Only";

  // Raised after an open has received its rows (not when Filtered).
  TDataSetNotifyEvent OnAfterPopulate;

  // --- Operations ------------------------------------------------------------------
  // Params := one input parameter per distinct marker of SQL. A marker
  // followed directly by ":" raises EDatabaseError "Please check Syntax
  // :param:param must be :param:param" and leaves Params empty.
  void ParseParams();

  // The text the select request carries: SQL (each line + CR LF) with the
  // ORDER BY clause, or with Params substituted when there are any.
  std::string SelectText();

  // Server cursor of a packet-wise result: > 0 while further packets can be
  // fetched, -1 after the last one, 0 when none.
  int32_t CursorHandle() const { return FCursorHandle; }
  // Waiting to be opened by the connection once it is up.
  bool DeferredOpen() const { return FDeferredOpen; }
  bool Opening() const { return FOpening; }

  // The connection is assigned and can carry a request now.
  bool ConnectionUsable() const;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalLast() override;
  TGetResult GetRecord(TGetMode mode, bool doCheck) override;
  void DoAfterOpen() override;

  // LinkDataSetReceiver
  void receiveFieldDefinitions(const std::string& text) override;
  void receiveRows(int32_t packetMarker, std::string_view rows) override;
  void openDeferred() override;
  void connectionDestroyed() override;

  // A message for the user that does not stop the work (an open quote in
  // the statement); goes to the connection's message hook.
  void showInformation(const std::string& message) const;
  // Raises EDatabaseError "No Socket! or Socket Not Active" when the
  // connection went down while a request waited for its answer.
  void checkStillConnected() const;

 private:
  bool canFetchPacket() const;
  bool fetchPacket();
  void sqlChanged();

  TLinkClientSocket* FLinkClientSocket = nullptr;
  TLinkSQLLines FSQL;
  TLinkParamList FParams;
  std::string FTableName;
  std::string FOrderBy;
  int32_t FCursorHandle = 0;
  bool FDeferredOpen = false;
  bool FOpening = false;
  bool FFetching = false;
};

class TLinkUpdateClientDataSet : public TLinkBaseClientDataSet {
 public:
  explicit TLinkUpdateClientDataSet(std::string name = {});

  // Sends SQL as an execute request (no parameter substitution: Params
  // travel as a list). A server error raises EDatabaseError with the text
  // "[LINK SERVER ERROR]" + message; the data set's rows stay as they were.
  void ExecSQL();
  // The affected-row count the server reported for the last ExecSQL (0 when
  // it reported none).
  int32_t RowsAffected() const { return FRowsAffected; }

  // Cached updates on (or off with umManual): key columns, table, method.
  // An active data set gets a fresh, empty change log.
  void SetUpdateTarget(const std::vector<std::string>& primeFields, const std::string& updateTableName,
                       TLinkUpdateMethod updateMethod);
  // Sends the change log as one execute request: mode 0 the statements only,
  // mode 1 between the transaction statements. On a server error without
  // OnPostError the local changes are undone and EDatabaseError raised.
  void ApplyUpdates(int mode);
  // The statement list of the pending changes (start, statements, end).
  std::vector<std::string> GenerateStatements(TLinkParamList& blobParams);

  std::string UpdateTableName;
  std::vector<std::string> PrimeFields;
  TUpdateMode UpdateMode = upWhereKeyOnly;
  std::string AutoIncrementField;
  std::string RefetchOnInsert;
  std::string OracleSequence;

 protected:
  void DoAfterPost() override;
  void DoAfterDelete() override;
  void receiveRowsAffected(int32_t rows) override { FRowsAffected = rows; }

 private:
  TUpdateTarget updateTarget() const;
  int32_t FRowsAffected = 0;
  bool FApplying = false;
};

class TLinkClientDataSet : public TLinkUpdateClientDataSet {
 public:
  using TLinkUpdateClientDataSet::TLinkUpdateClientDataSet;
};

}  // namespace hourglide
