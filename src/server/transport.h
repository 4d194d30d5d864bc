#pragma once
// The byte stream of one client connection: plain TCP, or TLS over it when
// the server was given a certificate. It offers the calls of asio's TCP
// socket that the session makes, under the same names, so that the session's
// code is one for both; the plain path pays one branch per call.
//
// A TLS server accepts only TLS. Before its handshake the transport looks at
// the client's first bytes: a client that does not open with a TLS record
// (an Hourglide client without TLS, or anything else) is told apart, so that
// the session can answer it in the plain protocol instead of with a failed
// handshake it could not read.
#include <asio.hpp>
#include <asio/ssl.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace hourglide {

// Loads the server's certificate chain and private key (PEM files) into a
// context for TLS 1.2 and later. Raises hourglide::Exception with a message
// that names the file and the reason when either cannot be used.
std::unique_ptr<asio::ssl::context> MakeTlsServerContext(const std::string& certificate_file,
                                                         const std::string& key_file);

// Whether the first bytes a client sent open a TLS handshake record (content
// type 22, protocol major version 3). Needs three bytes.
bool LooksLikeTlsHello(const char* bytes, size_t size);

class Transport {
 public:
  using executor_type = asio::ip::tcp::socket::executor_type;
  enum class Opening { secure, plainClient };

  // A plain transport when tls is null.
  Transport(asio::ip::tcp::socket socket, asio::ssl::context* tls);

  bool secure() const { return tls_ != nullptr; }
  asio::ip::tcp::socket& lowest_layer() { return tls_ ? tls_->next_layer() : plain_; }
  const asio::ip::tcp::socket& lowest_layer() const { return tls_ ? tls_->next_layer() : plain_; }
  executor_type get_executor() { return lowest_layer().get_executor(); }

  // TLS only: waits for the client's first bytes, then runs the server side of
  // the handshake when they open one. Calls done with an error (the client
  // left, the handshake failed) or with how the connection opened.
  void async_open(std::function<void(const std::error_code&, Opening)> done);

  template <class MutableBuffers, class Handler>
  void async_read_some(const MutableBuffers& buffers, Handler&& handler) {
    if (tls_) {
      tls_->async_read_some(buffers, std::forward<Handler>(handler));
    } else {
      plain_.async_read_some(buffers, std::forward<Handler>(handler));
    }
  }

  // TLS writes one buffer per call: several small frames are first copied
  // into one (up to kGatherLimit bytes), so that they leave in one record
  // instead of one each.
  static constexpr size_t kGatherLimit = 16 * 1024;
  template <class Handler>
  void async_write_some(const std::vector<asio::const_buffer>& buffers, Handler&& handler) {
    if (!tls_) {
      plain_.async_write_some(buffers, std::forward<Handler>(handler));
    } else if (buffers.size() == 1 || buffers.front().size() >= kGatherLimit) {
      tls_->async_write_some(buffers.front(), std::forward<Handler>(handler));
    } else {
      tls_->async_write_some(gather(buffers), std::forward<Handler>(handler));
    }
  }

  // Bytes that can be read without waiting (for TLS: received but not yet
  // decrypted, and decrypted but not yet taken).
  size_t available(std::error_code& ec);
  int native_handle() { return lowest_layer().native_handle(); }
  asio::ip::tcp::endpoint remote_endpoint(std::error_code& ec) const { return lowest_layer().remote_endpoint(ec); }
  asio::ip::tcp::endpoint local_endpoint(std::error_code& ec) const { return lowest_layer().local_endpoint(ec); }
  template <class Option>
  void set_option(const Option& option, std::error_code& ec) {
    lowest_layer().set_option(option, ec);
  }
  void shutdown(asio::socket_base::shutdown_type what, std::error_code& ec) { lowest_layer().shutdown(what, ec); }
  void close(std::error_code& ec) { lowest_layer().close(ec); }

 private:
  asio::const_buffer gather(const std::vector<asio::const_buffer>& buffers);
  void peekOpening(std::function<void(const std::error_code&, Opening)> done);

  asio::ip::tcp::socket plain_;
  std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket>> tls_;
  std::vector<char> gathered_;  // the frames of the write in flight, copied together
};

}  // namespace hourglide
