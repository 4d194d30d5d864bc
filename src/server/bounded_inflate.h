#pragma once
// Inflating a client's request within the memory budget: the output grows in
// steps, each step's memory taken from the budget before it is allocated, so
// that a small frame that would inflate to hundreds of megabytes (a zlib
// bomb) is stopped when it reaches what the budget allows, not after.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/exceptions.h"
#include "server/memory_budget.h"

namespace hourglide {

// The budget had no room for what a request or reply needed.
class EMemoryBudget : public Exception {
 public:
  using Exception::Exception;
};

// Inflates the zlib stream into out, growing grant to cover out's storage
// as it grows. Raises EMemoryBudget when the budget runs out (out then holds
// what was inflated so far: at least the message header, when the stream
// has one), and an Exception "Decompression error: ..." for a corrupt or
// truncated stream or one that yields more than maxSize bytes.
void InflateWithinBudget(std::string_view stream, size_t maxSize, MemoryGrant& grant, std::string& out);

// The text an over-budget client is told.
std::string OverBudgetMessage(const char* what, uint64_t budget);

}  // namespace hourglide
