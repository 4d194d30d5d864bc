#pragma once
// Defaults of the limits a client puts on what the server may do to it. The
// per-user settings and the command-line tools start from these.
namespace hourglide {

// Seconds a waiting request lets the server stay silent. Longer than the
// server's own limits for a statement (120 s for a select, 10 s for a change)
// and than the largest report a
// user can ask for takes on a working server, so that only a hung or broken
// server reaches it.
constexpr int kLinkDefaultReplyTimeoutSeconds = 300;

// Mebibytes a received message may inflate to before it is refused and the
// connection closed: far more than the largest reply a working server sends
// (large results come in packets), so that only a broken or hostile server
// reaches it.
constexpr int kLinkDefaultMaxReplyMB = 512;

}  // namespace hourglide
