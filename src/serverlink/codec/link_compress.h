#pragma once
// What happens to an encoded string line between the codec and the frame:
// compression first and encryption second on the way out, the reverse on the
// way in. This system's connection uses zlib (deflate level 1, zlib format)
// and no encryption; both sides must agree, since nothing in a message says
// which transformation was applied.
//
// LinkCompress/LinkDecompress are the zlib routines on their own, for callers
// that handle message bodies or separately compressed row texts directly.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "serverlink/codec/link_limits.h"

namespace hourglide {

enum TLinkCompression : uint8_t {
  acNoCompression = 0,
  acLinkCompress = 1,  // LZRW1/KH container: not available, selecting it raises
  acUserDefined = 2,   // OnCompress / OnDecompress
  acLinkZLib = 3,
};

enum TLinkEncryption : uint8_t {
  etNoEncryption = 0,
  etLinkEncrypt = 1,  // every byte + 4 on the way out, - 4 on the way in
  etUserDefined = 2,  // OnEncrypt / OnDecrypt
  etAESEncrypt = 3,   // not available, selecting it raises
};

// Inflating stops with an error beyond this size, so that a small frame
// cannot make the receiver allocate without bound.
constexpr std::size_t kLinkMaxInflatedSize = std::size_t{kLinkDefaultMaxReplyMB} << 20;

// zlib stream (RFC 1950) of data: deflate level 1, window 15 bits, memory
// level 8, default strategy, finished in one go. Raises ELinkCompressionError
// "Compression error: <zlib message>".
std::string LinkCompress(std::string_view data);

// The bytes a zlib stream yields. Raises ELinkCompressionError
// "Decompression error: <zlib message>" for a corrupt or truncated stream
// ("data error", "buffer error") or when it yields more than maxSize bytes.
std::string LinkDecompress(std::string_view stream, std::size_t maxSize = kLinkMaxInflatedSize);
// The same into out, reusing its storage (a buffer kept from an earlier
// message inflates without fresh memory). out must not overlap stream; its
// content is unspecified after an exception.
void LinkDecompressInto(std::string_view stream, std::size_t maxSize, std::string& out);

// etLinkEncrypt in place.
void LinkEncrypt(std::string& bytes);
void LinkDecrypt(std::string& bytes);

class TLinkTransform {
 public:
  // Handlers replace S with the transformed bytes.
  using TTransformEvent = std::function<void(TLinkTransform& Sender, std::string& S)>;

  TLinkCompression Compression() const { return FCompression; }
  // Raises ELinkCompressionError for acLinkCompress, which is not available.
  void SetCompression(TLinkCompression value);
  TLinkEncryption Encryption() const { return FEncryption; }
  // Raises ELinkCompressionError for etAESEncrypt, which is not available;
  // sending plain text under that name would promise secrecy it lacks.
  void SetEncryption(TLinkEncryption value);

  TTransformEvent OnCompress;
  TTransformEvent OnDecompress;
  TTransformEvent OnEncrypt;
  TTransformEvent OnDecrypt;

  std::size_t MaxInflatedSize = kLinkMaxInflatedSize;

  // Compression, then encryption. bytes is replaced only when every step
  // succeeds; on an exception it is left as it was. User-defined settings
  // without their handler raise EUserDefinedEncComp.
  void TransformOutgoing(std::string& bytes);
  // Decryption, then decompression; same guarantee.
  void TransformIncoming(std::string& bytes);
  // The same for a message that starts `skip` bytes into `bytes` (a frame
  // with its size prefix): a zlib stream is inflated from where it stands,
  // without moving it down first.
  void TransformIncoming(std::string& bytes, std::size_t skip);
  // Hands a finished message's storage back, so that the next incoming
  // message inflates into memory already in use instead of fresh pages.
  // Returns the storage it does not keep, for another user.
  std::string RecycleBuffer(std::string&& buffer);

  // A row data reply's rows text: inflated when the reply's compressed flag
  // is set and the compression in use leaves row texts to zlib.
  void InflateRowsText(std::string& rows, int32_t compressedFlag) const;
  // The same without copying a text that is not compressed: returns the rows
  // text itself, or its inflated form kept in storage.
  std::string_view InflateRowsText(std::string_view rows, int32_t compressedFlag, std::string& storage) const;

 private:
  TLinkCompression FCompression = acLinkZLib;
  TLinkEncryption FEncryption = etNoEncryption;
  std::string FSpare;  // storage for the next inflated message
};

}  // namespace hourglide
