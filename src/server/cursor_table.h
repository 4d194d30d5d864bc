#pragma once
// The open cursors of one connection: a select whose rows did not all fit in
// its first reply stays open as a cursor, and the client fetches the rest in
// packets. The table also keeps the reader connection the cursors' statements
// run on, and gives it back once the last cursor is gone.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/result_encoder.h"
#include "server/sqlite_db.h"

namespace hourglide {

class Database;

struct Cursor {
  int32_t number = 0;
  int32_t dataSet = 0;
  // Its block holds the rows read but not sent yet (read ahead, or every
  // remaining row once drained).
  std::unique_ptr<ResultEncoder> encoder;
  SqliteStatement stmt;  // stands on the next row to read while live
  bool live = false;
  std::vector<size_t> rowEnds;  // end offset of each row in the block
  size_t next = 0;              // the first of them not sent yet
  // While the client reads one packet, the next is read and its reply made.
  int32_t aheadRows = 0;        // rows per packet the client asks for
  bool aheadQueued = false;     // a slice of reading ahead is posted
  std::string aheadFrame;       // the next reply, framed, for aheadFor rows asked
  int32_t aheadFor = 0;
  size_t aheadFrameRows = 0;    // rows of the block it carries
  std::string aheadError;       // a failure while reading ahead, told with the next packet

  size_t pending() const { return rowEnds.size() - next; }
  // Reads rows from the statement until `rows` are pending (or it ends).
  void ReadRows(size_t rows);
  // The first `rows` pending rows, and dropping them once sent.
  std::string_view PendingBlock(size_t rows) const;
  void ConsumeRows(size_t rows);
};

// Largest row block one reply may carry before it is refused.
inline constexpr size_t kMaxRowBytes = 512u * 1024 * 1024;

class CursorTable {
 public:
  explicit CursorTable(Database& database) : database_(database) {}
  // Gives nothing back to the database, which may be gone by then; the
  // statements are finalized before their connection closes.
  ~CursorTable() = default;
  CursorTable(const CursorTable&) = delete;
  CursorTable& operator=(const CursorTable&) = delete;

  bool empty() const { return cursors_.empty(); }
  // nullptr for an unknown or finished cursor.
  Cursor* Find(int32_t number);
  // Opens a cursor on the rest of a select's rows; raises when the
  // connection holds as many cursors as it may.
  Cursor& Open(int32_t dataSet, SqliteStatement stmt, int32_t aheadRows,
               std::unique_ptr<ResultEncoder> encoder);
  void Erase(int32_t number);
  // A fresh result for a data set (or its close) ends its open cursor.
  void CloseOfDataSet(int32_t dataSet);
  // Reads every remaining row now and finishes the statements, so that the
  // reader's old snapshot goes; cursors that would hold back too many bytes
  // are dropped, each reported to `dropped`.
  // fits(bytes), when given, says whether the rows held may grow to bytes
  // (the memory budget); a cursor that does not fit is dropped.
  void Drain(const std::function<void(const Cursor&)>& dropped,
             const std::function<bool(size_t)>& fits = nullptr);
  // Bytes the cursors hold: rows read but not sent, replies made ahead.
  uint64_t HeldBytes() const;
  void Clear();

  // The reader connection kept while cursors are open, or nullptr.
  SqliteConnection* Reader() const { return reader_.get(); }
  // A select borrows a reader (the kept one when there is one; ownTimeOnly:
  // one for a user's session) ...
  std::unique_ptr<SqliteConnection> Borrow(bool ownTimeOnly = false);
  // ... and gives it back: kept when it left a cursor open.
  void GiveBack(std::unique_ptr<SqliteConnection> reader);

 private:
  void releaseReaderIfIdle();

  Database& database_;
  std::unique_ptr<SqliteConnection> reader_;
  std::map<int32_t, Cursor> cursors_;  // by cursor number; after reader_, so destroyed first
  int32_t nextNumber_ = 0;
};

}  // namespace hourglide
