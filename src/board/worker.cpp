/*
 * Plays a recording in a child process and turns the child's text answer into a verdict. The
 * server's side forks and execs the program, feeds the recording through one pipe while collecting
 * the answer from another, then kills and reaps the child before judging its exit status. The
 * worker's side reads standard input to its end, runs the verification and prints the result. Both
 * sides share one line format, which WriteVerdict produces and ReadVerdict accepts only when
 * complete.
 */
#include "board/worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace kal {

namespace {

Verdict Refused(std::string reason) {
  Verdict v;
  v.reason = std::move(reason);
  return v;
}

// One line of the worker's answer, with no line break that could start another.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

// The whole word must be the number: "12x", an empty word, a value too large for T, or "-1" for an
// unsigned T all fail.
template <typename T>
bool Number(std::string_view w, T& value) {
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
  return ec == std::errc() && end == w.data() + w.size() && !w.empty();
}

// Takes the text up to the first space and drops that one space, leaving the rest of `s`
// untouched. After the four numbers of "game 1200 3 0 5400 AL B", what remains is "AL B", so a
// typed name may hold spaces or be empty.
std::string_view Word(std::string_view& s) {
  const std::size_t n = std::min(s.find(' '), s.size());
  const std::string_view w = s.substr(0, n);
  s.remove_prefix(std::min(n + 1, s.size()));
  return w;
}

// Soft and hard limit are set alike, so an unprivileged process cannot raise them again; they stay
// in force across execv.
void Limit(int resource, rlim_t value) {
  const rlimit r{value, value};
  setrlimit(resource, &r);
}

}  // namespace

std::string WriteVerdict(const Verdict& v) {
  if (!v.verified) return "refused " + OneLine(v.reason) + "\n";
  std::string s = "content " + v.content + "\n";
  for (const PlayedGame& g : v.games)
    s += "game " + std::to_string(g.points) + " " + std::to_string(g.level) + " " + (g.won ? "1" : "0") +
         " " + std::to_string(g.endFrame) + " " + OneLine(g.typed) + "\n";
  // The closing line comes last so that an answer cut off part-way lacks it and is refused by
  // ReadVerdict.
  return s + "verified\n";
}

// The "verified" line is the only way to a positive verdict; a break anywhere ends in the refusal
// at the bottom, and games read so far are dropped.
Verdict ReadVerdict(std::string_view text) {
  Verdict v;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    if (eol == std::string_view::npos) break;
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    const std::string_view kind = Word(line);
    if (kind == "refused") return Refused(std::string(line));
    if (kind == "content") {
      v.content = std::string(line);
    } else if (kind == "game") {
      PlayedGame g;
      int won = 0;
      if (!Number(Word(line), g.points) || !Number(Word(line), g.level) || !Number(Word(line), won) ||
          !Number(Word(line), g.endFrame))
        break;
      g.won = won == 1;
      g.typed = std::string(line);
      // `text` has already moved past this line, so being empty means that nothing follows it.
      v.games.push_back(std::move(g));
    } else if (kind == "verified" && text.empty()) {
      v.verified = !v.games.empty() && v.content.size() == 16;
      if (v.verified) return v;
      break;
    } else {
      break;
    }
  }
  return Refused("the verifier's answer does not read");
}

Verdict VerifyInWorker(const std::filesystem::path& program,
                       const std::vector<std::filesystem::path>& contents, std::string_view recording,
                       const WorkerLimits& limits) {
  if (recording.size() > kMaxRecordingBytes) return Refused("the recording is too large");
  // Everything the child needs is made before the fork: after it, only system calls.
  std::vector<std::string> args{program.string(), "--verify-worker"};
  for (const auto& c : contents) args.insert(args.end(), {"--content", c.string()});
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must not change from here until execv.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int in[2], out[2];
  // Close-on-exec keeps the worker from holding the writing end of its own input, where it would
  // never see the end of the recording. The copies dup2 makes do not carry the flag, so 0 and 1
  // survive.
  if (pipe2(in, O_CLOEXEC) != 0) return Refused("the verifier could not start");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return Refused("the verifier could not start");
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
#if !defined(__SANITIZE_ADDRESS__)
    // (A sanitizer build reserves terabytes of address space for its shadow: there the limit would
    // stop every worker, so only its own checks bound it.)
    Limit(RLIMIT_AS, limits.memoryBytes);
#endif
    Limit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds));
    Limit(RLIMIT_FSIZE, 0);  // it writes no file
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_NPROC, 0);  // and starts nothing
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  // While the parent held this end open, reading the answer would never reach its end.
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return Refused("the verifier could not start");
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
  // poll promises room for some bytes, not for the whole rest of the recording; a blocking write
  // could outlast the deadline.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::size_t sent = 0;
  std::string answer;
  bool timedOut = false;
  int writer = in[1];
  for (;;) {
    if (writer >= 0 && sent == recording.size()) {
      close(writer);  // the end of the recording
      writer = -1;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {writer, POLLOUT, 0}};
    // Worked out anew each round from a fixed deadline, so neither signals nor a trickle of output
    // extend the wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    const int n = poll(fds, writer >= 0 ? 2 : 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (writer >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t w = write(writer, recording.data() + sent, recording.size() - sent);
      if (w > 0) {
        sent += static_cast<std::size_t>(w);
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        close(writer);
        writer = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      const ssize_t r = read(out[0], buf, sizeof buf);
      if (r > 0) {
        answer.append(buf, static_cast<std::size_t>(r));
        if (answer.size() > (1u << 20)) break;  // no honest answer is this long
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        break;
      }
    }
  }
  if (writer >= 0) close(writer);
  close(out[0]);
  kill(pid, SIGKILL);  // already gone, or gone now
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested first, because the kill above would otherwise show only as a child ended by SIGKILL.
  if (timedOut) return Refused("the replay took longer than " + std::to_string(limits.wallSeconds) + " s");
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
    return Refused("the replay took more than its share of processor time");
  if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
    return Refused("the replay did not finish (it ran out of memory or failed)");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Refused("the replay did not finish");
  return ReadVerdict(answer);
}

int RunWorker(const std::vector<std::filesystem::path>& contents) {
  std::string recording;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    recording.append(buf, static_cast<std::size_t>(n));
    // Checked after each piece, so the buffer never exceeds the limit by more than one read of
    // 65536 bytes.
    if (recording.size() > kMaxRecordingBytes) {
      std::cout << WriteVerdict(Verdict{false, "the recording is too large", {}, {}});
      return 0;
    }
  }
  Verdict v;
  // Exceptions become ordinary refusals with exit status 0, so their reason reaches the server; a
  // non-zero status would make it ignore the answer.
  try {
    std::vector<HostedContent> hosted;
    for (const auto& c : contents) hosted.push_back(LoadContent(c));
    v = VerifyRecording(recording, hosted);
  } catch (const std::bad_alloc&) {
    v = Verdict{false, "the replay ran out of memory", {}, {}};
  } catch (const std::exception& e) {
    v = Verdict{false, std::string("the verifier failed: ") + e.what(), {}, {}};
  }
  std::cout << WriteVerdict(v);
  std::cout.flush();
  // Flushed before this test, since a failed write of buffered output may show only then.
  return std::cout ? 0 : 1;
}

}  // namespace kal
