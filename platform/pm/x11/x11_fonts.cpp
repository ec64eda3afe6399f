#include "platform/pm/x11/x11_fonts.h"

#include <algorithm>

namespace volsum::pm::x11 {
namespace {

// The faces through fontconfig: the machine's (or the tests' own configuration's) sans and
// monospaced families stand for the system's proportional and monospaced fonts.
std::string patternOf(const FontRequest& font) {
  std::string name = font.face == FontFace::Monospaced ? "monospace" : "sans";
  name += ":size=" + std::to_string(font.points);
  if (font.bold) name += ":weight=bold";
  return name;
}

bool isMonospaced(XftFont* f) {
  int spacing = FC_PROPORTIONAL;
  return f != nullptr &&
         FcPatternGetInteger(f->pattern, FC_SPACING, 0, &spacing) == FcResultMatch &&
         spacing >= FC_DUAL;
}

}  // namespace

Fonts::~Fonts() {
  for (auto& [name, face] : faces_) {
    if (face.font != nullptr) XftFontClose(x_.display, face.font);
  }
}

const Fonts::Face& Fonts::face(const FontRequest& request) {
  const std::string name = patternOf(request);
  auto it = faces_.find(name);
  if (it != faces_.end()) return it->second;
  Face f;
  if (request.face == FontFace::Monospaced) {
    f = openMonospaced(request);
  } else {
    f.font = XftFontOpenName(x_.display, x_.screen, name.c_str());
  }
  return faces_[name] = f;
}

FontMetrics Fonts::metrics(const FontRequest& request) {
  const std::string name = patternOf(request);
  auto it = measures_.find(name);
  if (it != measures_.end()) return it->second;
  FontMetrics m;
  const Face& f = face(request);
  if (f.font != nullptr) {
    m.ascent = f.font->ascent;
    m.descent = f.font->descent;
    m.averageWidth = f.pitch > 0 ? f.pitch : averageAdvance(f.font);
  }
  measures_[name] = m;
  return m;
}

int Fonts::textWidth(const FontRequest& request, std::u32string_view chars) {
  const Face& f = face(request);
  if (f.font == nullptr || chars.empty()) return 0;
  if (f.pitch > 0) return f.pitch * static_cast<int>(chars.size());
  std::vector<FcChar32> g = glyphs(f.font, chars);
  XGlyphInfo extents{};
  XftTextExtents32(x_.display, f.font, g.data(), static_cast<int>(g.size()), &extents);
  return extents.xOff;
}

std::vector<FcChar32> Fonts::glyphs(XftFont* font, std::u32string_view chars) const {
  std::vector<FcChar32> out;
  for (char32_t ch : chars) {
    FcChar32 g = static_cast<FcChar32>(safeGlyph(ch));
    if (!XftCharExists(x_.display, font, g)) g = U'?';
    out.push_back(g);
  }
  return out;
}

// A face of this family, size and weight, as fontconfig matches it (null for none).
XftFont* Fonts::open(const std::string& family, double points, bool bold) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddDouble(pattern, FC_SIZE, points);
  if (bold) FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
  FcResult result = FcResultNoMatch;
  FcPattern* matched = XftFontMatch(x_.display, x_.screen, pattern, &result);
  FcPatternDestroy(pattern);
  return matched == nullptr ? nullptr : XftFontOpenPattern(x_.display, matched);
}

// The family a monospaced request asks for: the machine's "monospace" where it is a face of
// fixed advances, else the first such family the machine has (by name), else none.
const std::string& Fonts::fixedFamily() {
  if (monospacedFamily_) return *monospacedFamily_;
  monospacedFamily_ = std::string();
  XftFont* configured = open("monospace", 10, false);
  const bool fixed = isMonospaced(configured);
  if (configured != nullptr) XftFontClose(x_.display, configured);
  if (fixed) return *monospacedFamily_ = "monospace";
  FcPattern* wanted = FcPatternCreate();
  FcPatternAddInteger(wanted, FC_SPACING, FC_MONO);
  FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
  std::vector<std::string> families;
  if (FcFontSet* set = FcFontList(nullptr, wanted, fields)) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
        families.emplace_back(reinterpret_cast<const char*>(family));
      }
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(fields);
  FcPatternDestroy(wanted);
  std::sort(families.begin(), families.end());
  if (!families.empty()) *monospacedFamily_ = families.front();
  return *monospacedFamily_;
}

// A monospaced face that fits the line the dialog units give it: the proportional face's
// height at the same size (8 units); a taller one is taken half a point smaller until it
// fits. Without any monospaced face the machine's "monospace" is drawn at a fixed pitch, so
// that columns of text still line up.
Fonts::Face Fonts::openMonospaced(const FontRequest& request) {
  XftFont* sans = font(FontRequest{FontFace::Proportional, request.points, request.bold});
  const int room = sans != nullptr ? sans->ascent + sans->descent : 0;
  const std::string& family = fixedFamily();
  const std::string name = family.empty() ? std::string("monospace") : family;
  Face f;
  for (double points = request.points;; points -= 0.5) {
    f.font = open(name, points, request.bold);
    if (f.font == nullptr || room == 0 || f.font->ascent + f.font->descent <= room || points <= 4) {
      break;
    }
    XftFontClose(x_.display, f.font);
  }
  if (family.empty() && f.font != nullptr) f.pitch = averageAdvance(f.font);
  return f;
}

// The average character width of text: the advances of the lower-case letters and the
// space weighted by how often each occurs in English text (per thousand characters).
int Fonts::averageAdvance(XftFont* f) {
  static constexpr int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6,  35, 20, 56,
                                       56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2,  166};
  long sum = 0, weights = 0;
  for (int i = 0; i < 27; ++i) {
    const FcChar8 ch = static_cast<FcChar8>(i < 26 ? 'a' + i : ' ');
    XGlyphInfo extents{};
    XftTextExtents8(x_.display, f, &ch, 1, &extents);
    sum += static_cast<long>(extents.xOff) * kWeights[i];
    weights += kWeights[i];
  }
  return std::max(static_cast<int>((sum + weights / 2) / weights), 1);
}

}  // namespace volsum::pm::x11
