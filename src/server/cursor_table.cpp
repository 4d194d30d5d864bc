/*
 * Keeps one connection's cursors by number. Each cursor has its statement, an encoder whose block
 * buffers rows read but not yet sent, and offsets that split that block into rows. ReadRows fills
 * the block; PendingBlock and ConsumeRows hand rows out. Drain finishes every statement early but
 * keeps the rows already read. Borrow and GiveBack share one reader between selects while any
 * cursor is open.
 */
#include "server/cursor_table.h"

#include <sqlite3.h>

#include "server/database.h"

namespace hourglide {

namespace {

// Open server cursors one connection may hold.
constexpr size_t kMaxCursors = 64;
// Rows a connection may hold back for its cursors while it writes.
constexpr size_t kMaxDrainedBytes = 256u * 1024 * 1024;

}  // namespace

void Cursor::ReadRows(size_t rows) {
  // The row is appended and its end recorded before the size check, so a row that raises still
  // stays in the block. The check applies to the whole block, not to one row. step() comes last
  // and moves the statement onto the next row.
  while (live && pending() < rows) {
    encoder->AppendRow(stmt.get());
    rowEnds.push_back(encoder->Block().size());
    if (encoder->Block().size() > kMaxRowBytes)
      throw ESqliteError("packet too large for one reply; ask for fewer rows", SQLITE_TOOBIG);
    live = stmt.step();
  }
}

std::string_view Cursor::PendingBlock(size_t rows) const {
  const size_t first = next == 0 ? 0 : rowEnds[next - 1];
  // rows must not exceed pending(). Example: rowEnds {10, 25, 40}, next 1 and rows 2 give bytes 10
  // to 40.
  const size_t last = rows == 0 ? first : rowEnds[next + rows - 1];
  return std::string_view(encoder->Block()).substr(first, last - first);
}

void Cursor::ConsumeRows(size_t rows) {
  next += rows;
  // Once every row has been sent, the block and its offsets start over from zero.
  if (next == rowEnds.size()) {
    encoder->Clear();  // keeps the buffer for the next packet
    rowEnds.clear();
    next = 0;
  }
}

Cursor* CursorTable::Find(int32_t number) {
  auto it = cursors_.find(number);
  return it == cursors_.end() ? nullptr : &it->second;
}

Cursor& CursorTable::Open(int32_t dataSet, SqliteStatement stmt, int32_t aheadRows,
                          std::unique_ptr<ResultEncoder> encoder) {
  if (cursors_.size() >= kMaxCursors) throw ESqliteError("too many open cursors on this connection", SQLITE_FULL);
  Cursor cursor;
  // Numbers start at 1 and only rise within a table, so a closed cursor's number is never handed
  // out again.
  cursor.number = ++nextNumber_;
  cursor.dataSet = dataSet;
  cursor.stmt = std::move(stmt);
  cursor.live = true;
  cursor.aheadRows = aheadRows;
  cursor.encoder = std::move(encoder);
  return cursors_.emplace(cursor.number, std::move(cursor)).first->second;
}

void CursorTable::Erase(int32_t number) {
  cursors_.erase(number);
  releaseReaderIfIdle();
}

void CursorTable::CloseOfDataSet(int32_t dataSet) {
  std::erase_if(cursors_, [dataSet](const auto& entry) { return entry.second.dataSet == dataSet; });
  releaseReaderIfIdle();
}

void CursorTable::Drain(const std::function<void(const Cursor&)>& dropped,
                        const std::function<bool(size_t)>& fits) {
  // Rows already read ahead (and their reply) stay as they are, in front.
  size_t held = 0;
  for (auto it = cursors_.begin(); it != cursors_.end();) {
    Cursor& cursor = it->second;
    bool keep = true;
    if (cursor.live) {
      try {
        ResultEncoder& encoder = *cursor.encoder;
        while (cursor.live) {
          encoder.AppendRow(cursor.stmt.get());
          cursor.rowEnds.push_back(encoder.Block().size());
          // held counts the capacity of cursors already kept, so both limits apply to the
          // connection as a whole. A cursor that raises while reading is erased without being
          // reported to dropped.
          if (held + encoder.Block().size() > kMaxDrainedBytes ||
              (fits && !fits(held + encoder.Block().capacity()))) {
            dropped(cursor);
            keep = false;
            break;
          }
          cursor.live = cursor.stmt.step();
        }
      } catch (const std::exception&) {
        keep = false;
      }
      // Every live statement is finalized, whether its cursor is kept or not, so the reader can go
      // back to the database after the loop.
      cursor.stmt.finalize();
      cursor.live = false;
    }
    held += cursor.encoder->Block().capacity();
    it = keep ? std::next(it) : cursors_.erase(it);
  }
  if (reader_) database_.ReleaseReader(std::move(reader_));
}

uint64_t CursorTable::HeldBytes() const {
  uint64_t held = 0;
  // Capacity is used rather than size because a cleared block keeps its buffer.
  for (const auto& [number, cursor] : cursors_) held += cursor.encoder->Block().capacity() + cursor.aheadFrame.size();
  return held;
}

void CursorTable::Clear() {
  cursors_.clear();
  if (reader_) database_.ReleaseReader(std::move(reader_));
}

std::unique_ptr<SqliteConnection> CursorTable::Borrow(bool ownTimeOnly) {
  // The kept reader is handed out whatever ownTimeOnly says.
  if (reader_) return std::move(reader_);
  return database_.AcquireReader(ownTimeOnly);
}

void CursorTable::GiveBack(std::unique_ptr<SqliteConnection> reader) {
  if (!reader) return;
  if (cursors_.empty())
    database_.ReleaseReader(std::move(reader));
  else
    reader_ = std::move(reader);
}

void CursorTable::releaseReaderIfIdle() {
  if (cursors_.empty() && reader_) database_.ReleaseReader(std::move(reader_));
}

}  // namespace hourglide
