#pragma once
// The fonts of the X device: the faces fontconfig gives for the window system's two faces
// (the machine's sans and monospaced families stand for the proportional and the monospaced
// font), a monospaced face fitted to the line a proportional one takes, a fixed pitch where the
// machine has no monospaced face at all, and the measures and text widths the window system
// lays its controls out by.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pm/x11/x11_connection.h"

namespace volsum::pm::x11 {

/// The faces opened on a connection, by request; it owns them (closed when it goes).
class Fonts {
 public:
  /// A font as the device has it: the face fontconfig gave (null: none), and the pitch every
  /// character is drawn at where a monospaced request found no monospaced face (0: the face's
  /// own advances).
  struct Face {
    XftFont* font = nullptr;
    int pitch = 0;
  };

  explicit Fonts(const Connection& connection) : x_(connection) {}
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  /// The face for a request, opened the first time it is asked for (one the machine has no
  /// face for is not looked for again); it lives as long as Fonts.
  const Face& face(const FontRequest& request);
  /// The font of face(request), null when the machine has none for it.
  XftFont* font(const FontRequest& request) { return face(request).font; }
  /// A request's ascent, descent and average character width in pixels (the defaults of
  /// FontMetrics where there is no face), measured once.
  FontMetrics metrics(const FontRequest& request);
  /// How far `chars` advance in the request's face (0 without one).
  int textWidth(const FontRequest& request, std::u32string_view chars);
  /// The glyphs that draw `chars` in `font`: each character as the window system shows it
  /// (safeGlyph), '?' where the font has no glyph for it.
  std::vector<FcChar32> glyphs(XftFont* font, std::u32string_view chars) const;

 private:
  XftFont* open(const std::string& family, double points, bool bold);
  const std::string& fixedFamily();
  Face openMonospaced(const FontRequest& request);
  int averageAdvance(XftFont* f);

  const Connection& x_;
  std::map<std::string, Face> faces_;            // by fontconfig name (patternOf)
  std::optional<std::string> monospacedFamily_;  // "" where the machine has no monospaced face
  std::map<std::string, FontMetrics> measures_;  // by fontconfig name
};

}  // namespace volsum::pm::x11
