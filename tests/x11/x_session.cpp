/*
 * Drives real programs on a private X display and reports what they put on it. An XServer starts
 * Xvfb and learns its display name; a WindowManager or a Program is then spawned, and an XClient
 * on a connection of its own finds windows by process id, reads their properties and pixels and
 * sends them messages. These child processes are started by spawn() and ended by stop(), unless
 * Program::wait() has already reaped one. Inherited DISPLAY and VOLSUM_ settings are dropped, so a
 * Program reaches the display only when its caller passes DISPLAY in env. Waiting is done by
 * polling against a steady-clock deadline.
 */
#include "tests/x11/x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/command.h"

extern char** environ;

namespace volsum::x11test {
namespace {

using Clock = std::chrono::steady_clock;

bool executable(const char* path) { return access(path, X_OK) == 0; }

// The result points into the given strings, so they must stay alive and unchanged until
// posix_spawn has returned. The null at the end is how exec finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The test's own environment without a display or any setting of the programs.
std::vector<std::string> cleanEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // A search allowed to match only at position 0 is a prefix test: "DISPLAY=:0" is dropped,
    // "MY_DISPLAY=:0" stays.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("VOLSUM_", 0) == 0) continue;
    env.push_back(entry);
  }
  return env;
}

// The path becomes argv[0] and is used as it stands, without a search of PATH. A program that
// cannot be started gives -1, which stop() and the callers' pid checks take as no process.
pid_t spawn(const std::string& path, std::vector<std::string> args, std::vector<std::string> env,
            posix_spawn_file_actions_t* actions) {
  args.insert(args.begin(), path);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

/// The file actions of a program started with its standard input from /dev/null.
class FileActions {
 public:
  FileActions() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
  }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  // The destructor frees what init allocated, so a copy would free it a second time.
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  /// Descriptor fd writes to path, made or emptied first (or, append, written after its end).
  FileActions& writeTo(int fd, const std::string& path, bool append = false) {
    // Nothing is opened here: the action is recorded, and the child carries out its actions in the
    // order they were added.
    posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(),
                                     O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    return *this;
  }
  // Closes the descriptor in the child only; the parent's own stays open.
  FileActions& close(int fd) {
    posix_spawn_file_actions_addclose(&actions_, fd);
    return *this;
  }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Asks with SIGTERM, looks 100 times at 20 ms intervals (about two seconds), then kills. Both ways
// out go through waitpid, so no zombie is left and the process is gone when this returns.
void stop(pid_t pid) {
  // A pid of 0 or -1 would make kill() signal the test's own process group or every process it may
  // reach; the -1 of a failed spawn ends here.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Servers of tests that run side by side start and end one at a time: a server that ends
// removes its socket file late, and would take the socket of a new server of its number.
class Gate {
 public:
  // flock waits until the holder closes its descriptor. Close-on-exec matters: a server that
  // inherited the descriptor would keep the lock for as long as it ran.
  Gate() : fd_(::open("/tmp/volsum-xvfb.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~Gate() {
    if (fd_ >= 0) close(fd_);  // closing drops the lock
  }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

 private:
  int fd_;
};

// Returning lets Xlib carry on; the call that failed then tells its caller through its own return
// value.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Stops at the first tool that cannot be executed and names it in missing, which is written only
// when the result is false. Openbox is asked about separately, by WindowManager::installed().
bool haveXTools(std::string* missing) {
  for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"}) {
    if (!executable(tool)) {
      *missing = tool;
      return false;
    }
  }
  return true;
}

XServer::XServer(LastClient lastClient, ScreenSize screen) {
  // Together with the process id this keeps log names apart: the second server of process 4321
  // logs to /tmp/volsum-xvfb-4321-2.log.
  static int servers = 0;
  const std::string log =
      "/tmp/volsum-xvfb-" + std::to_string(getpid()) + "-" + std::to_string(++servers) + ".log";
  // Held until the constructor returns, so the next server starts only after this one has given
  // its number or been stopped.
  Gate gate;
  int ready[2];
  // The pipe is made without close-on-exec because the server has to inherit the write end under
  // the very number that -displayfd names.
  if (pipe(ready) != 0) {
    error_ = "no pipe for the X server";
    return;
  }
  FileActions actions;
  actions.writeTo(1, "/dev/null").writeTo(2, log).close(ready[0]);
  // No display number: the server takes the first free one itself (it holds the number's lock
  // file before it says which), so servers of tests side by side, of other checkouts or of
  // anyone else never meet, however many run. 96 dpi: the font's 10 points are the same pixels
  // on every machine. The audit lines say which process connected.
  const std::string size =
      std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24";
  std::vector<std::string> args = {"-screen", "0",          size,
                                   "-dpi",    "96",         "-nolisten",
                                   "tcp",     "-displayfd", std::to_string(ready[1]),
                                   "-audit",  "2"};
  // By default an X server resets itself when its last client disconnects; this option keeps it as
  // it is.
  if (lastClient == LastClient::KeepGoing) args.push_back("-noreset");
  const pid_t pid = spawn("/usr/bin/Xvfb", args, cleanEnvironment(), actions.get());
  // With the parent's copy of the write end closed, a server that dies early shows up as end of
  // file in the loop below instead of using up the whole deadline.
  close(ready[1]);
  // The server writes its display number and a newline once it accepts clients; the pipe
  // stays open until the newline, which the server would take as a fatal error to lose.
  std::string written;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The number may arrive in pieces, so reading goes on until the newline. End of file, the
  // deadline or a failed spawn also end the loop, and then no newline is there.
  while (pid > 0 && written.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{ready[0], POLLIN, 0};
    char buffer[16];
    // Waits a second at most, so that the deadline is looked at again even when the server stays
    // silent.
    if (poll(&p, 1, 1000) != 1) continue;
    const ssize_t n = read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    written.append(buffer, static_cast<std::size_t>(n));
  }
  close(ready[0]);
  if (written.find('\n') != std::string::npos) {
    // Set only for a server that started; an empty log_ tells the destructor that there is no file
    // to remove.
    log_ = log;
    pid_ = pid;
    // atoi stops at the newline, so "99\n" becomes ":99".
    name_ = ":" + std::to_string(std::atoi(written.c_str()));
    return;
  }
  // The server is ended before its log is read, so the message holds all it wrote, and the log is
  // read before it is removed.
  stop(pid);
  error_ = "no Xvfb could be started: " + readFile(log);
  unlink(log.c_str());
}

// The log outlives end(), so log() and connectionsFrom() still work on a server that was ended
// early.
XServer::~XServer() {
  end();
  if (!log_.empty()) unlink(log_.c_str());
}

// May be called more than once: pid_ is 0 after the first time. The gate stays shut until stop()
// has reaped the server.
void XServer::end() {
  if (pid_ <= 0) return;
  Gate gate;
  stop(pid_);
  pid_ = 0;
}

// The folder dir must exist already, since opening "out" and "err" makes the files but not the
// folder. The program gets no arguments; its settings come through env, added after the cleaned
// environment.
Program::Program(const std::string& path, const std::vector<std::string>& env,
                 const std::string& dir)
    : dir_(dir) {
  std::vector<std::string> all = cleanEnvironment();
  all.insert(all.end(), env.begin(), env.end());
  FileActions actions;
  actions.writeTo(1, dir + "/out").writeTo(2, dir + "/err");
  pid_ = spawn(path, {}, all, actions.get());
}

Program::~Program() {
  // Once wait() has a status the process is reaped and its number may belong to another one, so it
  // must not be signalled.
  if (!status_) stop(pid_);
}

// Gives the exit code, -1 for a program ended by a signal, or nothing while it still runs or if it
// never started. The status is kept, because a process can be reaped only once; later calls return
// it at once. Even a timeout of zero looks once.
std::optional<int> Program::wait(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!status_ && pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (Clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

std::string XServer::log() const {
  // Signal 0 delivers nothing and only asks whether the pid exists.
  return readFile(log_) + (pid_ > 0 && kill(pid_, 0) == 0 ? " (running)" : " (gone)");
}

int XServer::connectionsFrom(pid_t pid) const {
  // "AUDIT: <date>: <server>: client 1 connected from local host ( uid=0 gid=0 pid=123 )"
  std::istringstream lines(readFile(log_));
  // The spaces on both sides keep pid 12 from matching "pid=123".
  const std::string mark = " pid=" + std::to_string(pid) + " ";
  // Counts connections made so far, including those closed since: a line about a disconnect does
  // not contain " connected from ".
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" connected from ") != std::string::npos && line.find(mark) != std::string::npos)
      ++count;
  }
  return count;
}

std::string Program::errors() const { return readFile(dir_ + "/err"); }
std::string Program::output() const { return readFile(dir_ + "/out"); }

XClient::XClient(const std::string& display) {
  // The other methods hand display_ to Xlib without looking at it, so they need a connection that
  // did open.
  display_ = XOpenDisplay(display.c_str());
  if (display_ == nullptr) return;
  // A window can vanish between the tree that names it and the question about it (its program
  // ended): the question then fails, as a missing window, instead of Xlib's default of ending
  // the test's process.
  XSetErrorHandler(ignoreXError);
  int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  // Fills xkbEvent_ with the event number this server gave the extension; bells() recognises its
  // events by it.
  if (XkbQueryExtension(display_, &opcode, &xkbEvent_, &error, &major, &minor)) {
    XkbSelectEvents(display_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  }
  // The server has taken the bell selection when this returns, so a bell rung right afterwards is
  // counted.
  XSync(display_, False);
}

XClient::~XClient() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

namespace {

// A window property of 32-bit items (passed as longs), empty when it is not set.
std::vector<long> longs(Display* display, ::Window window, const char* name, Atom type) {
  std::vector<long> out;
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 20, False,
                         type, &actual, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      // Xlib gives 32-bit items as an array of long, eight bytes each on 64-bit Linux, so reading
      // them as 32-bit integers would go wrong.
      const long* values = reinterpret_cast<const long*>(data);
      out.assign(values, values + items);
    }
    XFree(data);
  }
  return out;
}

// Every window under `window`, depth first: a window manager puts clients in frames.
void collect(Display* display, ::Window window, std::vector<::Window>& out) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  // A window that has vanished adds nothing, and the walk goes on with its siblings.
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return;
  for (unsigned i = 0; i < count; ++i) {
    out.push_back(children[i]);
    collect(display, children[i], out);
  }
  if (children != nullptr) XFree(children);
}

}  // namespace

// Walks the whole tree and keeps the windows whose _NET_WM_PID is pid. Viewable means that the
// window and all its ancestors are mapped, so a window in an unmapped frame is left out.
std::vector<unsigned long> XClient::windowsOf(pid_t pid) {
  std::vector<::Window> all;
  collect(display_, XDefaultRootWindow(display_), all);
  std::vector<unsigned long> out;
  for (::Window w : all) {
    const std::vector<long> owner = longs(display_, w, "_NET_WM_PID", XA_CARDINAL);
    // The size is tested first: most of a tree's frames and helpers may carry no pid, and owner[0]
    // would then not exist.
    if (owner.size() != 1 || owner[0] != static_cast<long>(pid)) continue;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, w, &attributes) == 0) continue;
    if (attributes.map_state == IsViewable) out.push_back(w);
  }
  return out;
}

// Gives the first window that has a title and is not in except, or 0 when the time runs out.
// Passing the windows already known finds the next one a program opens.
unsigned long XClient::findWindow(pid_t pid, std::chrono::milliseconds timeout,
                                  const std::vector<unsigned long>& except) {
  unsigned long found = 0;
  waitUntil(
      [&] {
        for (unsigned long w : windowsOf(pid)) {
          if (std::find(except.begin(), except.end(), w) == except.end() && !title(w).empty()) {
            found = w;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

WindowFacts XClient::facts(unsigned long window) {
  WindowFacts f;
  XWindowAttributes attributes{};
  // A window that is gone gives the default facts, not an error.
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return f;
  f.width = attributes.width;
  f.height = attributes.height;
  f.viewable = attributes.map_state == IsViewable;
  f.overrideRedirect = attributes.override_redirect != 0;
  ::Window child = 0;
  // The attributes give a position relative to the parent, which is the frame under a window
  // manager; this gives it relative to the screen.
  XTranslateCoordinates(display_, window, XDefaultRootWindow(display_), 0, 0, &f.x, &f.y, &child);
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display_, window, &hints, &supplied) != 0) {
    // Only fields whose flag is set mean anything; otherwise the defaults stay.
    if ((hints.flags & PMinSize) != 0) {
      f.minWidth = hints.min_width;
      f.minHeight = hints.min_height;
    }
    if ((hints.flags & PMaxSize) != 0) {
      f.maxWidth = hints.max_width;
      f.maxHeight = hints.max_height;
    }
  }
  ::Window owner = 0;
  if (XGetTransientForHint(display_, window, &owner) != 0) f.transientFor = owner;
  // Atom numbers differ from server to server, so the facts hold names that a test can compare.
  auto names = [&](const char* property) {
    std::vector<std::string> out;
    for (long atom : longs(display_, window, property, XA_ATOM)) {
      char* name = XGetAtomName(display_, static_cast<Atom>(atom));
      if (name != nullptr) {
        out.emplace_back(name);
        XFree(name);
      }
    }
    return out;
  };
  f.types = names("_NET_WM_WINDOW_TYPE");
  f.states = names("_NET_WM_STATE");
  XClassHint classHint{};
  if (XGetClassHint(display_, window, &classHint) != 0) {
    f.resName = classHint.res_name != nullptr ? classHint.res_name : "";
    f.resClass = classHint.res_class != nullptr ? classHint.res_class : "";
    XFree(classHint.res_name);
    XFree(classHint.res_class);
  }
  const std::vector<long> icon = longs(display_, window, "_NET_WM_ICON", XA_CARDINAL);
  // Icons follow one another as width, height and pixels. For 16x16 and 32x32 the property has 258
  // + 1026 = 1284 items, and at goes 0, 258, 1284. An icon that claims more pixels than are left
  // ends the list.
  for (std::size_t at = 0; at + 2 <= icon.size();) {
    const long width = icon[at], height = icon[at + 1];
    if (width <= 0 || height <= 0 ||
        at + 2 + static_cast<std::size_t>(width * height) > icon.size())
      break;
    f.icons.emplace_back(width, height);
    at += 2 + static_cast<std::size_t>(width * height);
  }
  const Atom wmState = XInternAtom(display_, "WM_STATE", False);
  // The type of this property is the atom of its own name. The window manager writes it, and its
  // first item is the state: 1 is normal.
  const std::vector<long> state = longs(display_, window, "WM_STATE", wmState);
  if (!state.empty()) f.wmState = state[0];
  f.frameExtents = longs(display_, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  return f;
}

// A window manager that follows the EWMH standard puts the id of one window of its own in this
// property of the root.
bool XClient::windowManagerRuns() {
  return longs(display_, XDefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
             .size() == 1;
}

// Maps a small window and waits for the window manager to set its state to normal. The last
// attempt may start just before the deadline, so this can take about a second longer than timeout.
bool XClient::windowManagerManages(std::chrono::milliseconds timeout) {
  ::Window probe =
      XCreateSimpleWindow(display_, XDefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
  const auto end = Clock::now() + timeout;
  bool managed = false;
  while (!managed && Clock::now() < end) {
    XMapWindow(display_, probe);
    XSync(display_, False);
    managed = waitUntil([&] { return facts(probe).wmState == 1; }, std::chrono::seconds(1));
    // Mapping a mapped window does nothing, so it is unmapped to make the next round a new
    // request.
    if (!managed) XUnmapWindow(display_, probe);
  }
  XDestroyWindow(display_, probe);
  XSync(display_, False);
  return managed;
}

// The condition is tested before the clock, so it runs at least once, even with a timeout of zero.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool WindowManager::installed() { return executable("/usr/bin/openbox"); }

WindowManager::WindowManager(const std::string& display, const std::string& dir) {
  std::vector<std::string> env = cleanEnvironment();
  env.push_back("DISPLAY=" + display);
  // Its settings and cache in the test's own folder, not the machine's home.
  env.push_back("HOME=" + dir);
  env.push_back("XDG_CONFIG_HOME=" + dir + "/config");
  env.push_back("XDG_CACHE_HOME=" + dir + "/cache");
  FileActions actions;
  actions.writeTo(1, dir + "/openbox.log").writeTo(2, dir + "/openbox.log", true);
  pid_ = spawn("/usr/bin/openbox", {"--sm-disable"}, env, actions.get());
  if (pid_ <= 0) return;
  // Serves only the two checks below; the connection closes when the constructor ends.
  XClient client(display);
  // Running is not yet managing: a map request in between may be lost.
  ok_ = client.ok() &&
        waitUntil([&] { return client.windowManagerRuns(); }, std::chrono::seconds(10)) &&
        client.windowManagerManages(std::chrono::seconds(10));
}

WindowManager::~WindowManager() { stop(pid_); }

// Reads only the UTF-8 title. A window that sets just the older WM_NAME gives an empty string, and
// findWindow() passes it over.
std::string XClient::title(unsigned long window) {
  const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  // The length counts units of four bytes, so at most 4096 bytes of the title are read.
  if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &type, &format, &items,
                         &after, &data) == Success &&
      data != nullptr) {
    out.assign(reinterpret_cast<const char*>(data), items);
    XFree(data);
  }
  return out;
}

// Gives a size only when the property holds exactly one icon: 48x48 needs 2 + 2304 = 2306 items.
// Several icons in a row give 0 by 0; facts() lists them one by one.
std::pair<long, long> XClient::iconSize(unsigned long window) {
  const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::pair<long, long> size{0, 0};
  if (XGetWindowProperty(display_, window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) == Success &&
      data != nullptr) {
    const long* values = reinterpret_cast<const long*>(data);
    // Width and height, then as many pixels as they say.
    if (items >= 2 && static_cast<long>(items) == 2 + values[0] * values[1]) {
      size = {values[0], values[1]};
    }
    XFree(data);
  }
  return size;
}

// Sets the focus at the server without asking a window manager. The window must be viewable;
// otherwise the server refuses, the error is ignored and the focus stays where it was.
void XClient::focus(unsigned long window) {
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

unsigned long XClient::root() { return DefaultRootWindow(display_); }

RgbImage XClient::picture(unsigned long window) {
  XWindowAttributes attributes{};
  RgbImage image;
  // A window off the screen has no picture (asking for one would be an X error).
  if (XGetWindowAttributes(display_, window, &attributes) == 0 ||
      attributes.map_state != IsViewable) {
    return image;
  }
  XImage* x = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  // The window may have gone since its attributes were read; the image is then empty, as for a
  // hidden window.
  if (x == nullptr) return image;
  image.width = attributes.width;
  image.height = attributes.height;
  image.pixels.reserve(static_cast<std::size_t>(image.width * image.height * 3));
  for (int y = 0; y < image.height; ++y) {
    for (int px = 0; px < image.width; ++px) {
      const unsigned long pixel = XGetPixel(x, px, y);
      // The shifts fit the 24-bit layout with red on top: pixel 0x3366CC gives 0x33, 0x66, 0xCC.
      image.pixels.push_back(static_cast<std::uint8_t>((pixel & x->red_mask) >> 16));
      image.pixels.push_back(static_cast<std::uint8_t>((pixel & x->green_mask) >> 8));
      image.pixels.push_back(static_cast<std::uint8_t>(pixel & x->blue_mask));
    }
  }
  XDestroyImage(x);
  return image;
}

// Returns the last picture taken whether or not it matched, so the caller has to compare it again.
// A match is no differing block under kFuzz.
RgbImage XClient::waitForPicture(unsigned long window, const RgbImage& expected,
                                 std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  RgbImage now = picture(window);
  while (compareImages(expected, now, kFuzz).blocks != 0 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    now = picture(window);
  }
  return now;
}

RgbImage XClient::waitForChange(unsigned long window, const RgbImage& before,
                                std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  RgbImage now = picture(window);
  // The width is compared too, because a plain 20x10 and a plain 10x20 picture have the same
  // bytes.
  while (now.pixels == before.pixels && now.width == before.width && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    now = picture(window);
  }
  // A picture is copied to the window in one piece; a moment more lets a burst settle.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Taken afresh after the pause. When the time ran out this is returned as well, so the caller
  // must check that something changed.
  return picture(window);
}

// Gives the running total for this connection, not the bells since the last call. Emptying the
// queue drops every other event in it.
int XClient::bells() {
  // Makes the server answer first, so that events it has already sent are in the queue before
  // XPending looks.
  XSync(display_, False);
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (xkbEvent_ >= 0 && event.type == xkbEvent_) {
      const auto* xkb = reinterpret_cast<const XkbAnyEvent*>(&event);
      // All events of the extension share one event number; the kind is in xkb_type.
      if (xkb->xkb_type == XkbBellNotify) ++bells_;
    }
  }
  return bells_;
}

namespace {

/// A client message of type about window with two words of data, sent to to (the window itself,
/// or the root window for the window manager to take) with mask.
void sendClientMessage(Display* display, unsigned long window, const char* type, long first,
                       long second, unsigned long to, long mask) {
  // Zeroed, so the data words not set below are sent as 0.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = second;
  XSendEvent(display, to, False, mask, &event);
  XSync(display, False);
}

}  // namespace

// Sends the program what a window manager sends for a click on the close button, so it works
// without one running. With an empty mask the event goes to the client that created the window.
void XClient::closeBox(unsigned long window) {
  sendClientMessage(display_, window, "WM_PROTOCOLS",
                    static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False)),
                    CurrentTime, window, NoEventMask);
}

void XClient::askToClose(unsigned long window) {
  // The second word: from a pager or task bar, as a user's click is.
  sendClientMessage(display_, window, "_NET_CLOSE_WINDOW", CurrentTime, 2,
                    XDefaultRootWindow(display_),
                    SubstructureRedirectMask | SubstructureNotifyMask);
}

// Returns the exit code that runArgv reports, so a test can tell whether the input was sent.
int xdotool(const std::string& display, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return volsum::testing::runArgv(argv, {"DISPLAY=" + display}).exitCode;
}

}  // namespace volsum::x11test
