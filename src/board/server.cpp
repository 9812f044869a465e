#include "board/server.h"

#include <httplib.h>

#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "board/page.h"
#include "board/store.h"
#include "board/submission.h"

namespace kal {

namespace {

constexpr const char* kJson = "application/json";

// Submissions per address: a bucket of `perMinute` that fills again at that rate.
class RateLimit {
 public:
  explicit RateLimit(int perMinute) : perMinute_(perMinute) {}
  bool Take(const std::string& address) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    // Forget the addresses whose buckets are full again, before there are too many to keep.
    if (buckets_.size() > 100000)
      std::erase_if(buckets_, [&](const auto& b) { return now - b.second.last > std::chrono::minutes(1); });
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{static_cast<double>(perMinute_), now});
    Bucket& b = it->second;
    if (!fresh) {
      const double seconds = std::chrono::duration<double>(now - b.last).count();
      b.tokens = std::min<double>(perMinute_, b.tokens + seconds * perMinute_ / 60.0);
      b.last = now;
    }
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
  }

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point last;
  };
  int perMinute_;
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
};

// A submission id as the address gives it: digits only, and no more than a database holds.
bool ReadId(const std::string& text, int64_t& id) {
  if (text.empty() || text.size() > 18) return false;
  id = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    id = id * 10 + (c - '0');
  }
  return true;
}

std::vector<ShownBoard> Shown(BoardStore& store) {
  std::vector<ShownBoard> shown;
  for (const BoardKey& k : store.Boards()) shown.push_back({k, store.Top(k, kBoardTop)});
  return shown;
}

}  // namespace

int RunServer(const ServerOptions& o, const std::filesystem::path& program, const std::atomic<bool>& stop) {
  std::unique_ptr<BoardStore> store;
  std::vector<HostedContent> hosted;
  try {
    store = OpenStore(o.db);
    for (const auto& c : o.contents) hosted.push_back(LoadContent(c));
  } catch (const std::exception& e) {
    std::cerr << "kaldreon-board: " << e.what() << "\n";
    return 1;
  }
  const std::string version(BoardGameVersion());
  RateLimit rate(o.submissionsPerMinute);
  std::mutex queueMutex;
  std::condition_variable queued;
  std::atomic<bool> leaving{false};

  httplib::Server http;
  // A thread for each connection being served: enough for many players' clients at once, each
  // keeping its connection between its submission and its questions about it.
  http.new_task_queue = [] { return new httplib::ThreadPool(64); };
  http.set_keep_alive_max_count(100);
  http.set_payload_max_length(kMaxRecordingBytes + 1);
  http.set_read_timeout(10, 0);
  http.set_write_timeout(10, 0);
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    // A body sent as a form is held to 8 KB by the library: a recording goes as
    // application/octet-stream or text/plain.
    const char* why = res.status == 413   ? "the body is too large (a recording is at most 8 MB, sent as "
                                            "application/octet-stream)"
                      : res.status == 414 ? "the address is too long (a name is 1 to 30 characters)"
                      : res.status == 404 ? "nothing here"
                                          : "the request does not read";
    res.set_content(ErrorJson(why), kJson);
  });
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string why = "the board failed";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      std::cerr << "kaldreon-board: " << e.what() << "\n";
    } catch (...) {
    }
    res.status = 500;
    res.set_content(ErrorJson(why), kJson);
  });

  http.Post("/api/v1/games", [&](const httplib::Request& req, httplib::Response& res) {
    // The browser version may be served from another address than the board's: the API is open
    // to any page (it takes no cookie and no credential).
    res.set_header("Access-Control-Allow-Origin", "*");
    if (!rate.Take(req.remote_addr)) {
      res.status = 429;
      res.set_header("Retry-After", "60");
      res.set_content(ErrorJson("too many submissions from this address; try again in a minute"), kJson);
      return;
    }
    const Submission s = CheckSubmission(req.get_param_value("name"), req.body, version, hosted);
    if (s.status != 0) {
      res.status = s.status;
      res.set_content(ErrorJson(s.error), kJson);
      return;
    }
    bool fresh = false;
    const int64_t id = store->Submit(s.digest, s.name, req.body, fresh);
    if (fresh) queued.notify_one();
    res.status = 202;
    res.set_content("{\"id\": " + std::to_string(id) + "}", kJson);
  });
  http.Get(R"(/api/v1/games/([^/]+))", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
    int64_t id = 0;
    const auto status = ReadId(req.matches[1], id) ? store->Status(id) : std::nullopt;
    if (!status) {
      res.status = 404;
      res.set_content(ErrorJson("no such game"), kJson);
      return;
    }
    res.set_content(StatusJson(*status), kJson);
  });
  http.Get(R"(/api/v1/games/([^/]+)/recording)", [&](const httplib::Request& req, httplib::Response& res) {
    int64_t id = 0;
    const auto recording = ReadId(req.matches[1], id) ? store->Recording(id) : std::nullopt;
    if (!recording) {
      res.status = 404;
      res.set_content(ErrorJson("no such game"), kJson);
      return;
    }
    res.set_header("Content-Disposition", "attachment; filename=\"kaldreon-" + std::to_string(id) + ".rec\"");
    res.set_header("Access-Control-Allow-Origin", "*");  // the browser version may live elsewhere
    res.set_content(*recording, "text/plain; charset=us-ascii");
  });
  http.Get("/api/v1/board", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_content(BoardJson(Shown(*store)), kJson);
  });
  http.Get("/", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(BoardPage(Shown(*store), o.watch), "text/html; charset=utf-8");
  });
  if (!o.site.empty() && !http.set_mount_point("/play/", o.site.string())) {
    std::cerr << "kaldreon-board: " << o.site << " is not a directory\n";
    return 1;
  }

  // The verifiers: each claims the oldest submission nobody holds, plays it in a worker and
  // records the verdict. Another server's submissions are seen at the next look.
  const int count =
      o.verifiers > 0 ? o.verifiers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> verifiers;
  for (int i = 0; i < count; ++i)
    verifiers.emplace_back([&] {
      while (!leaving) {
        std::optional<Claim> claim;
        try {
          claim = store->ClaimNext(std::chrono::seconds(o.leaseSeconds));
        } catch (const std::exception& e) {
          std::cerr << "kaldreon-board: " << e.what() << "\n";
        }
        if (!claim) {
          std::unique_lock lock(queueMutex);
          queued.wait_for(lock, std::chrono::milliseconds(200));
          continue;
        }
        const Verdict v = VerifyInWorker(program, o.contents, claim->recording, o.limits);
        try {
          store->Decide(claim->id, v, version);
        } catch (const std::exception& e) {
          // The lease runs out and the submission is claimed again.
          std::cerr << "kaldreon-board: " << e.what() << "\n";
        }
      }
    });

  const int port =
      o.port == 0 ? http.bind_to_any_port(o.host) : (http.bind_to_port(o.host, o.port) ? o.port : -1);
  int code = 0;
  if (port < 0) {
    std::cerr << "kaldreon-board: cannot listen on " << o.host << ":" << o.port << "\n";
    code = 1;
  } else {
    std::cout << "listening on " << o.host << ":" << port << std::endl;
    std::thread watcher([&] {
      while (!stop && !leaving) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      http.stop();
    });
    if (!http.listen_after_bind()) code = 1;
    leaving = true;
    watcher.join();
  }
  leaving = true;
  queued.notify_all();
  for (std::thread& t : verifiers) t.join();
  return code;
}

}  // namespace kal
