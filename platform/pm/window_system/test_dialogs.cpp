/*
 * Builds dialog templates, runs them on an in-memory terminal and records what their dialog
 * procedure receives. A test fills `resources`, start() hands them and a MemoryDevice to the
 * window system, and run() opens a dialog modally while the device plays the queued keys and
 * steps. Messages go through recordingProc, which logs some of them in gLog, then asks gHandler,
 * then falls back to WinDefDlgProc. Both globals are shared by all tests, so SetUp() resets them.
 */
#include "platform/pm/window_system/test_dialogs.h"

#include <memory>

#include "tests/support/golden.h"

namespace volsum::pm::testing {

std::vector<std::string> gLog;
Handler gHandler;

MRESULT EXPENTRY recordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      gLog.push_back("INITDLG");
      break;
    case WM_COMMAND:
      gLog.push_back("COMMAND " + std::to_string(SHORT1FROMMP(mp1)));
      break;
    case WM_HELP:
      gLog.push_back("HELP");
      break;
    case WM_CLOSE:
      gLog.push_back("CLOSE");
      break;
    case WM_CONTROL:
      gLog.push_back("CONTROL " + std::to_string(SHORT1FROMMP(mp1)) + " " +
                     std::to_string(SHORT2FROMMP(mp1)));
      break;
    default:
      break;
  }
  // Logging comes first, so a message that the handler consumes still shows up in gLog.
  if (gHandler) {
    MRESULT result = nullptr;
    if (gHandler(hwnd, msg, mp1, mp2, result)) return result;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

ControlTemplate pushButton(USHORT id, const char* text, SHORT x, SHORT y, ULONG extra) {
  return ControlTemplate{
      WC_BUTTON, text, id, x, y, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | extra, {}, {}};
}

ControlTemplate textLine(USHORT id, const char* text, SHORT x, SHORT y, SHORT cx, ULONG extra) {
  return ControlTemplate{WC_STATIC, text, id, x, y, cx, 8, WS_VISIBLE | WS_GROUP | SS_TEXT | extra,
                         {},        {}};
}

DialogTemplate dialog(USHORT id, SHORT cx, SHORT cy, std::vector<ControlTemplate> controls,
                      ULONG frameFlags) {
  DialogTemplate t;
  t.id = id;
  t.title = "Dialog " + std::to_string(id);
  t.x = 0;
  t.y = 0;
  t.cx = cx;
  t.cy = cy;
  t.style = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;
  t.frameFlags = frameFlags;
  t.controls = std::move(controls);
  return t;
}

void PmTest::SetUp() {
  gLog.clear();
  gHandler = nullptr;
}

void PmTest::TearDown() {
  // The window system goes before the resources it was given a pointer to.
  stop();
  setProgramResources(nullptr);
  gHandler = nullptr;
}

void PmTest::start(int cols, int rows) {
  auto memory = std::make_unique<MemoryDevice>(cols, rows);
  // Ownership moves on with the unique_ptr; this plain pointer lets the test keep scripting the
  // device while the window system lives.
  device = memory.get();
  setNextDevice(std::move(memory));
  setProgramResources(&resources);
  hab = WinInitialize(0);
  hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_NE(hab, 0u);
}

void PmTest::stop() {
  // Makes a second call harmless, as when a test has called stop() itself and TearDown() follows.
  if (hab == 0) return;
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  hab = 0;
  hmq = 0;
}

ULONG PmTest::run(USHORT id, HWND owner) {
  return WinDlgBox(HWND_DESKTOP, owner, recordingProc, NULLHANDLE, id, nullptr);
}

int PmTest::rowOf(const std::string& text) const {
  for (int row = 0; row < device->screen().rows(); ++row) {
    if (device->screen().rowText(row).find(text) != std::string::npos) return row;
  }
  return -1;
}

int PmTest::colOf(int row, const std::string& text) const {
  // Decoded first so that the result counts characters, not bytes: a frame line drawn with "│"
  // takes three bytes but one column.
  std::u32string line = decodeUtf8(device->screen().rowText(row));
  std::u32string wanted = decodeUtf8(text);
  std::size_t at = line.find(wanted);
  return at == std::u32string::npos ? -1 : static_cast<int>(at);
}

void compareGolden(const std::string& screen, const std::string& name) {
  volsum::testing::expectGolden("platform/pm/window_system/testdata/" + name, screen);
}

}  // namespace volsum::pm::testing
