/*
 * Builds the TLS server context and wraps an accepted TCP socket that may carry TLS or plain
 * bytes. MakeTlsServerContext checks that both files can be read, allows only TLS 1.2 or newer,
 * loads the chain and the key and confirms that they match. A Transport given a context moves the
 * socket into an SSL stream and leaves plain_ as an unopened socket on the same executor.
 * async_open peeks at the first bytes without consuming them, then either runs the server
 * handshake or reports a plain client. gather joins outgoing buffers into one bounded copy, and
 * available adds the bytes OpenSSL has already decrypted.
 */
#include "server/transport.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/exceptions.h"

namespace hourglide {

namespace {

// Opening the file first yields a message naming the file before OpenSSL is involved.
void checkReadable(const std::string& what, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Exception("cannot read the TLS " + what + " " + file + ": " + std::strerror(errno));
}

// The reason OpenSSL gives for the last failure, or asio's text of it.
std::string sslReason(const std::error_code& ec) {
  // Takes the newest queued OpenSSL error and empties the queue; with none queued, asio's message
  // is used.
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
  }
  return ec.message();
}

}  // namespace

std::unique_ptr<asio::ssl::context> MakeTlsServerContext(const std::string& certificate_file,
                                                         const std::string& key_file) {
  checkReadable("certificate", certificate_file);
  checkReadable("key", key_file);
  auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
  SSL_CTX* native = context->native_handle();
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  // Clears old errors, so sslReason reads only errors from loading these files.
  ERR_clear_error();
  std::error_code ec;
  context->use_certificate_chain_file(certificate_file, ec);
  if (ec) throw Exception("cannot use the TLS certificate " + certificate_file + ": " + sslReason(ec));
  context->use_private_key_file(key_file, asio::ssl::context::pem, ec);
  const std::string reason = ec ? sslReason(ec) : std::string();
  // A load error that OpenSSL reports as a key mismatch gets the same message as a failed
  // SSL_CTX_check_private_key below; other load errors carry OpenSSL's reason.
  if (ec && reason.find("key values mismatch") == std::string::npos)
    throw Exception("cannot use the TLS key " + key_file + ": " + reason);
  if (ec || SSL_CTX_check_private_key(native) != 1) {
    ERR_clear_error();
    throw Exception("the TLS key " + key_file + " does not belong to the certificate " + certificate_file);
  }
  return context;
}

bool LooksLikeTlsHello(const char* bytes, size_t size) {
  // Needs at least three bytes: the handshake record type 0x16, major version 3 and a minor
  // version up to 4.
  return size >= 3 && bytes[0] == 0x16 && bytes[1] == 0x03 && static_cast<unsigned char>(bytes[2]) <= 0x04;
}

Transport::Transport(asio::ip::tcp::socket socket, asio::ssl::context* tls)
    : plain_(tls ? asio::ip::tcp::socket(socket.get_executor()) : std::move(socket)) {
  if (tls) tls_ = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket>>(std::move(socket), *tls);
}

void Transport::async_open(std::function<void(const std::error_code&, Opening)> done) {
  peekOpening(std::move(done));
}

void Transport::peekOpening(std::function<void(const std::error_code&, Opening)> done) {
  // Waits for readability without reading, so the first bytes stay queued for the handshake or the
  // plain reader.
  lowest_layer().async_wait(asio::socket_base::wait_read, [this, done = std::move(done)](const std::error_code& ec) {
    if (ec) {
      done(ec, Opening::secure);
      return;
    }
    char head[3];
    // MSG_PEEK leaves the bytes in the kernel, and MSG_DONTWAIT keeps a spurious wakeup from
    // blocking.
    const ssize_t n = ::recv(native_handle(), head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) {
      done(asio::error::eof, Opening::secure);
      return;
    }
    if (n < 0) {
      // A temporary failure waits for readability again.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        peekOpening(std::move(done));
      } else {
        done(std::error_code(errno, std::system_category()), Opening::secure);
      }
      return;
    }
    // A client hello arrives as one record; one or two bytes that agree with
    // it so far go to the handshake, which settles the rest.
    const bool hello = head[0] == 0x16 && (n < 2 || head[1] == 0x03);
    if (!hello) {
      done({}, Opening::plainClient);
      return;
    }
    tls_->async_handshake(asio::ssl::stream_base::server,
                          [done](const std::error_code& error) { done(error, Opening::secure); });
  });
}

asio::const_buffer Transport::gather(const std::vector<asio::const_buffer>& buffers) {
  gathered_.clear();
  for (const asio::const_buffer& buffer : buffers) {
    // The total is capped at kGatherLimit bytes; the returned buffer points into gathered_ and is
    // valid only until the next gather.
    const size_t take = std::min(buffer.size(), kGatherLimit - gathered_.size());
    const char* data = static_cast<const char*>(buffer.data());
    gathered_.insert(gathered_.end(), data, data + take);
    if (gathered_.size() == kGatherLimit) break;
  }
  return asio::buffer(gathered_);
}

size_t Transport::available(std::error_code& ec) {
  size_t bytes = lowest_layer().available(ec);
  // SSL_pending counts bytes OpenSSL has already decrypted and holds, which the socket count no
  // longer shows.
  if (tls_) bytes += static_cast<size_t>(SSL_pending(tls_->native_handle()));
  return bytes;
}

}  // namespace hourglide
