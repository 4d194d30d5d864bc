#pragma once
// Defaults of the limits a client puts on what the server may do to it. The
// per-user settings and the command-line tools start from these.
namespace hourglide {

// Seconds a waiting request lets the server stay silent. Longer than the
// server's own limit for a statement (60 s) and than the largest report a
// user can ask for takes on a working server, so that only a hung or broken
// server reaches it.
constexpr int kLinkDefaultReplyTimeoutSeconds = 300;

}  // namespace hourglide
