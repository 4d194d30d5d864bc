/*
 * Looks up a field by name among the held field names, ignoring the case of ASCII letters.
 */
#include "reports/engine/row_source.h"

namespace hourglide {

int MemoryRowSource::fieldIndex(const std::string& name) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    const std::string& n = names_[i];
    if (n.size() != name.size()) continue;
    bool same = true;
    // OR-ing each byte with 0x20 maps 'A' (0x41) and 'a' (0x61) both to 0x61, so they match.
    for (size_t k = 0; k < n.size() && same; ++k) same = (n[k] | 0x20) == (name[k] | 0x20);
    if (same) return int(i);
  }
  return -1;
}

}  // namespace hourglide
