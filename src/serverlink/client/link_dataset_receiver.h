#pragma once
// LinkDataSetReceiver: what a data set offers the connection so that replies
// reach it. A data set derives from it, asks the connection for its
// identifier (TLinkClientSocket::DataSetIdentifier) and sends its requests
// with that identifier; the connection hands every reply carrying the
// identifier to the matching receive function below, from inside the
// request's reply wait. The default implementations ignore the reply.
//
// Typical use by a data set (everything on the connection's thread):
//   open:    if (!conn.Connected()) { conn.AddDeferredOpen(this); ...close... }
//            else error = conn.SendSelect(this, DataBase, sql, RowsToReturn, options);
//            receiveFieldDefinitions and receiveRows have run when it returns;
//            a non-empty error ("[LINK SERVER ERROR]...") means close and raise.
//   packets: conn.SendNextPacketRequest(this, cursor, RowsToReturn, options);
//   close:   conn.SendCloseCursor(this) when a server cursor is open; it also
//            drops the identifier, so the next request gets a new one.
//   execute: error = conn.SendExecute(this, DataBase, sql, paramsText, updateInfo, true);
//
// Lifetime: a receiver that is destroyed leaves the registry and the
// deferred-open list of its connection by itself; a connection that is
// destroyed first calls connectionDestroyed on every receiver it knows.
#include <cstdint>
#include <string>
#include <string_view>

namespace hourglide {

class TLinkClientSocket;
class TLinkParamList;

class LinkDataSetReceiver {
 public:
  LinkDataSetReceiver() = default;
  LinkDataSetReceiver(const LinkDataSetReceiver&) = delete;
  LinkDataSetReceiver& operator=(const LinkDataSetReceiver&) = delete;
  virtual ~LinkDataSetReceiver();

  // Field definition reply (tokens 1, 10): the field definitions text. The
  // wait goes on; the rows follow.
  virtual void receiveFieldDefinitions(const std::string& text) {}
  // Row data reply (tokens 5, 11), rows text already inflated when the server
  // compressed it. Also called with marker 0 and the field definitions text
  // after a select that asked for no rows (RowsToReturn 0).
  virtual void receiveRows(int32_t packetMarker, std::string_view rows) {}
  // Data set text (token 26).
  virtual void receiveDataSetText(const std::string& text) {}
  // Data set text, second form (token 44, and each item of token 55).
  virtual void receiveDataSetText2(const std::string& text) {}
  // Data set number (token 32).
  virtual void receiveDataSetNumber(int32_t value) {}
  // Data set parameter list (token 35).
  virtual void receiveParamList(const TLinkParamList& params) {}
  // Coded parameter reply to the data set (token 30): copy values by name.
  virtual void receiveOutputParams(const TLinkParamList& params) {}
  // Affected-row count of an execute (coded parameter reply -75007).
  virtual void receiveRowsAffected(int32_t rows) {}
  // Data set completion (token 42); the wait is already released.
  virtual void receiveCompletion() {}
  // Blob stream reply (token 22) with flag other than 1.
  virtual void receiveBlobStream(const std::string& first, const std::string& second,
                                 const std::string& bytes) {}
  // The connection is up again and this data set is on its deferred-open
  // list (TLinkClientSocket::AddDeferredOpen): if the data set still wants
  // to be opened, it clears its mark and opens now.
  virtual void openDeferred() {}
  // The connection is being destroyed; it must not be used any more.
  virtual void connectionDestroyed() {}

  // The connection that knows this receiver, if any.
  TLinkClientSocket* LinkConnection() const { return FConnection; }

 private:
  friend class TLinkClientSocket;
  TLinkClientSocket* FConnection = nullptr;
};

}  // namespace hourglide
