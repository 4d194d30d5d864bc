#pragma once
// The numbers that name messages on the wire: the token of every string line
// and the coded parameter replies that the connection handles itself. Shared
// by the client connection and the server.
#include <cstdint>

namespace hourglide {

// Message tokens of the protocol, as both ends use them.
enum TLinkToken : uint8_t {
  tkFieldDefinitions = 1,
  tkSelect = 3,
  tkWaitRelease = 4,
  tkRowData = 5,
  tkSQLError = 6,
  tkChatMessage = 8,
  tkMessageText = 9,
  tkFieldDefinitions2 = 10,
  tkRowData2 = 11,
  tkServerBroadcast = 13,
  tkMessageText2 = 14,
  tkCodedMessage = 15,
  tkCodedStream = 16,
  tkLogin = 17,
  tkReconnect = 18,
  tkAnchorReconnect = 19,
  tkTextNotification = 20,
  tkBlobUpdateError = 21,
  tkBlobStream = 22,
  tkMetadata = 23,  // request; received: text notification
  tkTerminate = 25,
  tkDataSetText = 26,
  tkStoredProcedure = 27,
  tkCodedParams = 28,
  tkExecute = 29,
  tkCodedParamsToDataSet = 30,
  tkTransaction = 31,
  tkDataSetNumber = 32,
  tkNextPacket = 33,
  tkCloseCursor = 34,
  tkDataSetParams = 35,
  tkServerUpdate = 36,
  tkClientUpgrade = 38,
  tkClientUpgradeNotice = 39,
  tkDataSetCompletion = 42,
  tkBroadcastRegistration = 44,  // request; received: data set text, second form
  tkProviderTransaction = 45,
  tkAlternateSelect = 46,
  tkRedirect = 47,
  tkServerInfo = 48,
  tkCustomObject = 50,
  tkPendingError = 52,
  tkDataSetTexts = 55,
  tkPendingError2 = 60,
};

// Coded parameter reply numbers the connection handles itself.
constexpr int32_t kMsgFileTransfer = -75008;
constexpr int32_t kMsgRowsAffected = -75007;

// Coded messages between this product's clients and its server: the shared
// options file (asked for empty, answered with the file's text), and the
// greeting a client sends after connecting (no answer).
constexpr int32_t kMsgOptionsFile = 1700;
constexpr int32_t kMsgHello = 1800;

}  // namespace hourglide
