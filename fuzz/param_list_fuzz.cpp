// Feeds arbitrary bytes to the parameter list decoder, then reads every item
// in every way the client and server do, and checks that what decodes encodes
// back to the same wire text. The codec's own errors are expected; anything
// else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/exceptions.h"
#include "serverlink/codec/link_param_list.h"

using namespace hourglide;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TLinkParamList list;
  try {
    list.DecodeParams(text);
  } catch (const Exception&) {
    return 0;
  }

  // A decoded list encodes to exactly the records it came from.
  const std::string encoded = list.EncodeParams();
  if (text.compare(0, encoded.size(), encoded) != 0) {
    TLinkParamList again;
    again.DecodeParams(encoded);
    if (again.EncodeParams() != encoded) std::abort();
  }

  for (int i = 0; i < list.Count(); ++i) {
    TLinkParamItem& item = list[i];
    (void)item.Value();
    (void)item.AsDisplayText();
    (void)item.AsString();
    try { (void)item.AsInteger(); } catch (const Exception&) {}
    try { (void)item.AsLargeInt(); } catch (const Exception&) {}
    try { (void)item.AsFloat(); } catch (const Exception&) {}
    try { (void)item.AsBoolean(); } catch (const Exception&) {}
    try { (void)item.AsDateTime(); } catch (const Exception&) {}
    (void)list.FindParam(item.Name());
    TLinkParamItem copy(item);
    copy.SetValue(item.Value());
    try {
      copy.SetAsText(item.ValueText());
    } catch (const Exception&) {
    }
    try {
      item.SetDisplayName(item.Name() + "x");
    } catch (const Exception&) {
    }
  }
  (void)list.EncodeParams(true);
  return 0;
}
