#pragma once
// A desktop in memory for the window system's tests, whose frames are windows of their own:
// fixed font measures, every call to it kept, fills kept as pixels, input from a script.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/pm/window_system/canvas.h"
#include "platform/pm/window_system/device.h"
#include "platform/pm/window_system/input_event.h"
#include "platform/pm/window_system/system.h"

namespace volsum::pm::testing {

// A desktop in memory: fixed font measures (7 x 17 pixels, 7 a character), every call kept,
// input from a script.
class FakeDesktop : public Device, public DesktopWindows, public Canvas {
 public:
  InputEvent waitEvent(int) override {
    while (!script.empty()) {
      auto step = std::move(script.front());
      script.pop_front();
      std::optional<InputEvent> e = step();
      if (e) return *e;
    }
    InputEvent end;
    end.kind = InputEvent::Kind::End;
    return end;
  }
  void beep(unsigned, unsigned) override { ++bells; }
  DesktopWindows* desktopWindows() override { return this; }

  int screenWidth() override { return 1280; }
  int screenHeight() override { return 800; }
  FontMetrics metrics(const FontRequest&) override { return font; }
  int textWidth(const FontRequest&, std::u32string_view chars) override {
    return font.averageWidth * static_cast<int>(chars.size());
  }
  Canvas& draw(std::uint32_t frame, const FramePlacement& p) override {
    placements[frame] = p;
    texts[frame].clear();
    Picture& picture = pictures[frame];
    picture.width = p.width;
    picture.height = p.height;
    picture.pixels.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height),
                          Rgb{1, 2, 3});
    clip = PixelRect{0, 0, p.width, p.height};
    current = frame;
    return *this;
  }
  void show(std::uint32_t frame) override { log.push_back("show " + name(frame)); }
  void hide(std::uint32_t frame) override { log.push_back("hide " + name(frame)); }
  void iconify(std::uint32_t frame) override { log.push_back("iconify " + name(frame)); }
  void move(std::uint32_t frame) override { log.push_back("move " + name(frame)); }
  void focus(std::uint32_t) override {}
  void forget(std::uint32_t frame) override { log.push_back("forget " + name(frame)); }

  void setClip(const PixelRect& r) override { clip = r; }
  void fill(const PixelRect& r, Rgb colour) override {
    Picture& picture = pictures[current];
    const PixelRect c = r.intersect(clip).intersect(PixelRect{0, 0, picture.width, picture.height});
    for (int y = c.y; y < c.bottom(); ++y) {
      for (int x = c.x; x < c.right(); ++x) picture.at(x, y) = colour;
    }
  }
  void text(int, int, std::u32string_view chars, const FontRequest&, Rgb) override {
    std::string utf8;
    for (char32_t ch : chars) appendUtf8(utf8, ch);
    texts[current].push_back(utf8);
  }
  void image(const IconImage&, const PixelRect&) override {}
  void triangle(int, int, int, int, int, int, Rgb) override {}

  /// Queues an event, or a step that looks at the state then.
  void push(InputEvent e) {
    script.push_back([e]() -> std::optional<InputEvent> { return e; });
  }
  void then(std::function<void()> step) {
    script.push_back([step]() -> std::optional<InputEvent> {
      step();
      return std::nullopt;
    });
  }
  void frameEvent(FrameEvent::What what, HWND frame) {
    InputEvent e;
    e.kind = InputEvent::Kind::Frame;
    e.frame = FrameEvent{what, frame, 0, 0};
    push(e);
  }
  std::string name(std::uint32_t frame) const {
    return frame == kPopupWindow ? "popup" : frame == kTipWindow ? "tip" : "frame";
  }

  /// What the fills left in a window (text and images are not drawn; unpainted is 1, 2, 3).
  struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb& at(int x, int y) {
      return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
    }
  };

  std::deque<std::function<std::optional<InputEvent>()>> script;
  std::map<std::uint32_t, Picture> pictures;
  PixelRect clip;
  std::map<std::uint32_t, FramePlacement> placements;
  std::map<std::uint32_t, std::vector<std::string>> texts;
  std::vector<std::string> log;
  std::uint32_t current = 0;
  int bells = 0;
  FontMetrics font{13, 4, 7};  ///< every font's measures
};

}  // namespace volsum::pm::testing
