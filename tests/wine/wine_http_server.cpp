/*
 * Serves canned HTTP replies on a loopback port chosen by the kernel, from a thread of its own.
 * Serve polls the listening socket together with the read end of a stop pipe; the destructor
 * writes a byte to that pipe and joins the thread. Connections are handled one at a time. Answer
 * reads the head and Content-Length bytes of body, splits out method and path, looks up "METHOD
 * path" in routes_, records the request and sends 200 or 404. mutex_ guards routes_ and requests_,
 * which the test thread and the serving thread share.
 */
#include "tests/wine/wine_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// The value of a header in head (names compared without case); "" when absent.
std::string Header(const std::string& head, std::string name) {
  std::string lower = head;
  // tolower keeps the length the same, so a position found in the lowercase copy indexes head
  // directly.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  // The leading "\r\n" skips the request line and makes the name start a line. The caller passes
  // the head with its final "\r\n", so the last header also has an end.
  const size_t at = lower.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  // This skips "\r\n", the name and ':'. For "content-length" (14 characters) that is 17.
  size_t start = at + 3 + name.size();
  const size_t end = head.find("\r\n", start);
  while (start < end && head[start] == ' ') ++start;
  return head.substr(start, end - start);
}

void SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A failed send ends the
    // reply silently.
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

WineHttpServer::WineHttpServer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // sin_port stays 0, so bind picks a free port, which getsockname then reads back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(stop_, O_CLOEXEC) != 0) {
    // port_ stays 0, so Url() returns "" and no thread starts. The destructor closes whichever
    // descriptors were opened.
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

WineHttpServer::~WineHttpServer() {
  if (thread_.joinable()) {
    (void)!write(stop_[1], "x", 1);
    thread_.join();
  }
  for (int fd : {listener_, stop_[0], stop_[1]}) {
    if (fd >= 0) close(fd);
  }
}

std::string WineHttpServer::Url() const {
  return port_ == 0 ? "" : "http://127.0.0.1:" + std::to_string(port_);
}

void WineHttpServer::Route(const std::string& method, const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[method + " " + path] = body;
}

std::vector<WineRequest> WineHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void WineHttpServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // Stop is checked first, so connections still waiting are never answered.
    if (fds[1].revents != 0) return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Answer(client);
    close(client);
  }
}

// One request per connection; a client that stalls for 10 s is dropped.
void WineHttpServer::Answer(int client) {
  std::string data;
  size_t headEnd = std::string::npos;
  size_t want = 0;
  for (;;) {
    // The request is complete once the head, the blank line and the body are in. With headEnd 100
    // and Content-Length 20, that is 124 bytes. A missing Content-Length makes want 0.
    if (headEnd != std::string::npos && data.size() >= headEnd + 4 + want) break;
    pollfd p{client, POLLIN, 0};
    // A client silent for 10 s is closed without a reply or a record.
    if (poll(&p, 1, 10000) <= 0) return;
    char buf[65536];
    ssize_t n = recv(client, buf, sizeof buf, 0);
    if (n <= 0) return;
    data.append(buf, static_cast<size_t>(n));
    if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
      want = std::strtoul(Header(data.substr(0, headEnd + 2), "Content-Length").c_str(), nullptr, 10);
    }
  }
  WineRequest request;
  request.head = data.substr(0, headEnd + 2);
  request.body = data.substr(headEnd + 4, want);
  const size_t space = request.head.find(' ');
  request.method = request.head.substr(0, space);
  // The request line "GET /a HTTP/1.1" gives method "GET" and path "/a".
  request.path = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
  std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto route = routes_.find(request.method + " " + request.path);
    if (route != routes_.end()) {
      reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
              std::to_string(route->second.size()) + "\r\nConnection: close\r\n\r\n" + route->second;
    }
    // Every request is recorded, whether a route matched or not.
    requests_.push_back(request);
  }
  SendAll(client, reply);
}
