// Feeds arbitrary bytes to the receive side of a message: decryption and
// inflation, then the string line decoder reading every field as text,
// integer and stream. The codec's own errors are expected; anything else
// (a crash, a sanitizer report, another exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/exceptions.h"
#include "serverlink/codec/link_compress.h"
#include "serverlink/codec/link_string_line.h"

using namespace hourglide;

namespace {

void ReadAll(std::string bytes) {
  TLinkStringLine line;
  try {
    line.LoadMessage(bytes);
  } catch (const Exception&) {
    return;
  }
  for (int i = 0; i < 7; ++i) {
    try {
      switch (i % 3) {
        case 0: line.NextString(); break;
        case 1: line.NextInteger(); break;
        default: line.NextStream(); break;
      }
    } catch (const Exception&) {
    }
  }
  // Answering on the same line must build a well-formed message again.
  try {
    line.AddField("reply");
    line.AddField(-1);
    TLinkStringLine back;
    back.LoadMessage(line.BuildMessage());
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ReadAll(bytes);

  TLinkTransform transform;
  transform.MaxInflatedSize = 1 << 20;
  transform.SetEncryption(size > 0 && data[0] & 1 ? etLinkEncrypt : etNoEncryption);
  std::string message = bytes;
  try {
    transform.TransformIncoming(message);
  } catch (const Exception&) {
    return 0;
  }
  ReadAll(message);
  return 0;
}
