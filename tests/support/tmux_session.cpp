/*
 * Drives a program in a detached tmux session on a server of its own, and watches it through
 * screen captures and small files in a scratch directory. One way of starting wraps the program in
 * a script that writes its pid, error output, exit status and terminal settings to those files.
 * The other runs the command directly in the pane and writes none of them. Input and captures go
 * through one helper that adds the server's socket. As the program runs on its own, the waits poll
 * a condition until a deadline.
 */
#include "tests/support/tmux_session.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace volsum::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kTmuxTimeout{10000};

std::string withoutLineBreak(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

/// argv run under env(1) with the changes: "NAME=value" sets, "NAME" removes.
std::vector<std::string> underEnv(const std::vector<std::string>& env,
                                  const std::vector<std::string>& argv) {
  // {"A=1", "B"} with {"prog"} gives env -u B A=1 prog. The removals come in a loop of their own
  // because env reads no more options after the first assignment.
  if (env.empty()) return argv;
  std::vector<std::string> out = {"env"};
  for (const std::string& e : env) {
    if (e.find('=') == std::string::npos) out.insert(out.end(), {"-u", e});
  }
  for (const std::string& e : env) {
    if (e.find('=') != std::string::npos) out.push_back(e);
  }
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

}  // namespace

std::string shellQuoted(const std::string& word) {
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes: close them, add an escaped one and
      // open them again. it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

std::string TmuxSession::unavailable() {
  const CommandResult version = runArgv({"tmux", "-V"}, {}, kTmuxTimeout);
  if (!version.started || !version.ok()) return "tmux is not installed";
  return "";
}

TmuxSession::TmuxSession(TmuxSize size) : size_(size) {
  static std::atomic<int> count{0};
  // The pid keeps test processes running side by side apart, the counter the sessions within one
  // process.
  socket_ = "volsum-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
  char pattern[] = "/tmp/volsum-tmux-XXXXXX";
  if (::mkdtemp(pattern) != nullptr) dir_ = pattern;
}

TmuxSession::~TmuxSession() {
  // The program, if it has not ended yet (no exit status noted), may outlive its terminal.
  const bool running = !file("pid").empty() && file("rc").empty();
  // The files must be read before the directory is removed. A missing pid file gives 0, and the
  // check below is vital then: kill(0, ...) would signal our own process group.
  const pid_t program = static_cast<pid_t>(std::atol(file("pid").c_str()));
  if (started_) tmux({"kill-server"});
  if (running && program > 0) ::kill(program, SIGKILL);
  if (!dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

CommandResult TmuxSession::tmux(const std::vector<std::string>& args) const {
  // -L names our own server, so kill-server cannot end anybody else's sessions; -f /dev/null keeps
  // the user's settings out.
  std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runArgv(argv, {}, kTmuxTimeout);
}

bool TmuxSession::newSession(const std::string& command) {
  if (dir_.empty()) {
    error_ = "no scratch directory";
    return false;
  }
  // -d starts the session without attaching, so the test needs no terminal. That leaves no client
  // to give a size, hence -x and -y.
  const CommandResult made = tmux({"new-session", "-d", "-x", std::to_string(size_.cols), "-y",
                                   std::to_string(size_.rows), command});
  started_ = made.ok();
  if (!started_) error_ = "tmux cannot start a session here: " + made.describe();
  return started_;
}

bool TmuxSession::start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  const std::string d = shellQuoted(dir_);
  std::string program;
  // Quoted word by word, because the script's shell reads the line again and would otherwise split
  // or expand the arguments.
  for (const std::string& word : underEnv(env, argv)) {
    program += ' ';
    program += shellQuoted(word);
  }
  // The inner sh notes its PID and becomes the program: the program keeps the pane's
  // foreground, its PID is known, and the script sees how it ended.
  std::ofstream script(dir_ + "/run.sh");
  // In the inner sh $0 is the scratch directory and "$@" the program. pid and rc are written under
  // another name and then moved, so a reader never meets them half written. echo $? follows the
  // program directly, before another command can change the status. The settings in after are
  // saved before rc appears, so whoever has seen rc can read them. The final sleep keeps the pane
  // open for captures of the last screen.
  script << "stty -g > " << d << "/before\n"
         << "sh -c 'echo $$ > \"$0/pid.tmp\" && mv \"$0/pid.tmp\" \"$0/pid\" && exec \"$@\"' " << d
         << program << " 2> " << d << "/err\n"
         << "echo $? > " << d << "/rc.tmp; stty -g > " << d << "/after; mv " << d << "/rc.tmp " << d
         << "/rc\n"
         << "exec sleep 3600\n";
  // Closing writes out what is buffered, so the check below also catches a full disk, and sh finds
  // the script complete.
  script.close();
  if (!script) {
    error_ = "cannot write " + dir_ + "/run.sh";
    return false;
  }
  return newSession("sh " + shellQuoted(dir_ + "/run.sh"));
}

// pid() and exitStatus() find a file here only if something run in the shell writes it; panePid()
// and shellChild() work without one.
bool TmuxSession::startShell(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env) {
  std::string command;
  for (const std::string& word : underEnv(env, argv)) {
    if (!command.empty()) command += ' ';
    command += shellQuoted(word);
  }
  // tmux takes the command as a single string and hands it to a shell, which is why the words were
  // quoted.
  return newSession(command);
}

void TmuxSession::sendKeys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

// -l sends the text as it stands: "Enter" is typed as five letters, where sendKeys() would press
// the key.
void TmuxSession::type(const std::string& text) { tmux({"send-keys", "-l", text}); }

void TmuxSession::typeLine(const std::string& text) {
  type(text);
  keys("Enter");
}

std::string TmuxSession::capture() const { return tmux({"capture-pane", "-p"}).out; }

std::string TmuxSession::captureWithEscapes() const {
  return tmux({"capture-pane", "-p", "-e"}).out;
}

std::string TmuxSession::captureHistory(int lines, bool escapes) const {
  // A negative start line reaches back into the history: 50 becomes "-50", fifty lines above the
  // visible top. The capture still runs down to the bottom of the screen.
  std::string start = "-";
  start += std::to_string(lines);
  std::vector<std::string> args = {"capture-pane", "-p", "-S", start};
  if (escapes) args.push_back("-e");
  return tmux(args).out;
}

bool TmuxSession::waitUntil(const std::function<bool()>& condition, Timeout timeout) {
  const auto due = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the clock, so a timeout of 0 still gets one try, and a condition that came
    // true during the last sleep counts.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= due) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool TmuxSession::waitFor(const std::string& text, Timeout timeout) const {
  return waitUntil([&] { return capture().find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::waitGone(const std::string& text, Timeout timeout) const {
  return waitUntil([&] { return capture().find(text) == std::string::npos; }, timeout);
}

void TmuxSession::resize(TmuxSize size) {
  size_ = size;
  tmux({"resize-window", "-x", std::to_string(size.cols), "-y", std::to_string(size.rows)});
}

std::string TmuxSession::display(const std::string& format) const {
  // tmux ends its answer with a line break, which would spoil a path or number used further on.
  return withoutLineBreak(tmux({"display-message", "-p", format}).out);
}

pid_t TmuxSession::pid(Timeout timeout) const {
  const std::string text = waitForFile("pid", timeout);
  return text.empty() ? -1 : static_cast<pid_t>(std::atol(text.c_str()));
}

pid_t TmuxSession::panePid() const {
  return static_cast<pid_t>(std::atol(display("#{pane_pid}").c_str()));
}

pid_t TmuxSession::shellChild(Timeout timeout) const {
  const std::string shell = std::to_string(panePid());
  pid_t child = -1;
  waitUntil(
      [&] {
        // The kernel lists children by thread, and the main thread has the process's own number,
        // so the shell's pid stands twice in the path.
        std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
        long first = 0;
        // The list is empty until the shell has forked, so the read fails and the wait goes on.
        // With several children the first one listed is taken.
        if (children >> first && first > 0) child = static_cast<pid_t>(first);
        return child > 0;
      },
      timeout);
  return child;
}

std::optional<int> TmuxSession::exitStatus(Timeout timeout) const {
  const std::string text = waitForFile("rc", timeout);
  if (text.empty()) return std::nullopt;
  // This is the status as sh reports it: a program ended by a signal gives 128 plus its number,
  // SIGTERM for instance 143.
  return std::atoi(text.c_str());
}

std::string TmuxSession::ttySettings() const {
  // Read from outside through the pane's device, in the same stty -g form as the before and after
  // files, so the texts can be compared.
  return runArgv({"stty", "-g", "-F", display("#{pane_tty}")}).out;
}

std::string TmuxSession::file(const std::string& name) const {
  std::ifstream in(dir_ + "/" + name);
  std::stringstream s;
  // A file that does not exist leaves the stream empty, so missing and empty files both give "".
  s << in.rdbuf();
  return s.str();
}

std::string TmuxSession::waitForFile(const std::string& name, Timeout timeout) const {
  // A line typed at the shell ("echo done > rc") creates the file before it writes it: the text
  // counts once its last line is whole.
  std::string text;
  const bool whole = waitUntil(
      [&] {
        text = file(name);
        return !text.empty() && text.back() == '\n';
      },
      timeout);
  // After a timeout a text without its final line break is dropped, so callers take "" to mean
  // that nothing complete came.
  return whole ? text : "";
}

}  // namespace volsum::testing
