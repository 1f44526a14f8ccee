#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the Windows window under wine: canned replies per
// method and path, every request recorded. It serves on a thread of its own, so that the test
// can wait on wine and xdotool meanwhile.

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct WineRequest {
  std::string method;
  std::string path;
  std::string head;  // the request line and headers as received
  std::string body;
};

class WineHttpServer {
 public:
  WineHttpServer();
  ~WineHttpServer();
  WineHttpServer(const WineHttpServer&) = delete;
  WineHttpServer& operator=(const WineHttpServer&) = delete;

  std::string Url() const;  // "http://127.0.0.1:<port>"; "" when it could not listen
  // The reply body (status 200) for method and path; others get 404.
  void Route(const std::string& method, const std::string& path, const std::string& body);
  std::vector<WineRequest> Requests() const;

 private:
  void Serve();
  void Answer(int client);

  int listener_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> routes_;
  std::vector<WineRequest> requests_;
  std::thread thread_;
};
