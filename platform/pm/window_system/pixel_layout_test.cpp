// Dialogs in pixels: fonts from their presentation parameters, dialog units through the dialog
// font, and the box types the controls are drawn in.

#include <gtest/gtest.h>

#include "platform/pm/window_system/dialog_layout.h"
#include "platform/pm/window_system/pixel_painter.h"

namespace volsum::pm {
namespace {

TEST(PixelFonts, APresentationParameterNamesTheFaceAndItsPoints) {
  struct Case {
    const char* name;
    std::optional<FontRequest> font;
  };
  const Case cases[] = {
      {"10.System Monospaced", FontRequest{FontFace::Monospaced, 10, false}},
      {"10.Sans", FontRequest{FontFace::Proportional, 10, false}},
      {"8.Helvetica", FontRequest{FontFace::Proportional, 8, false}},
      {"12.Courier", FontRequest{FontFace::Monospaced, 12, false}},
      {"9.Sans Bold", FontRequest{FontFace::Proportional, 9, true}},
      {"System Monospaced", std::nullopt},
      {".Helvetica", std::nullopt},
      {"x.Helvetica", std::nullopt},
      {"2.Helvetica", std::nullopt},
      {"99999999999.Helvetica", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseFontName(c.name), c.font);
  }
}

/// A control at x, y of its dialog, cx wide and cy high (dialog units).
ControlTemplate placed(SHORT x, SHORT y, SHORT cx, SHORT cy) {
  ControlTemplate c;
  c.x = x;
  c.y = y;
  c.cx = cx;
  c.cy = cy;
  return c;
}

DialogTemplate mainShape() {
  DialogTemplate t;
  t.cx = 437;
  t.cy = 131;
  t.controls = {
      placed(1, 43, 434, 67),  // the list
      placed(320, 0, 40, 14),  // Quit, touching Refresh on its right
      placed(360, 0, 40, 14),  // Refresh
  };
  return t;
}

TEST(PixelLayout, DialogUnitsAreAQuarterOfTheAverageWidthAndAnEighthOfTheHeight) {
  FontMetrics font;
  font.ascent = 13;
  font.descent = 4;  // 17 pixels high
  font.averageWidth = 7;
  const DialogGeometry g = layoutDialogPixels(mainShape(), font, 1280, 800, nullptr);
  EXPECT_EQ(g.frame.cx, 765);  // 437 * 7 / 4 = 764.75
  EXPECT_EQ(g.frame.cy, 278);  // 131 * 17 / 8 = 278.375
  // Centred on the screen.
  EXPECT_EQ(g.frame.x, (1280 - 765) / 2);
  EXPECT_EQ(g.frame.y, (800 - 278) / 2);
  ASSERT_EQ(g.controls.size(), 3u);
  EXPECT_EQ(g.controls[0].x, 2);                       // 1.75
  EXPECT_EQ(g.controls[0].y, 91);                      // 43 * 17 / 8 = 91.375
  EXPECT_EQ(g.controls[0].x + g.controls[0].cx, 761);  // (1 + 434) * 7 / 4 = 761.25
  // A 79-character line of a monospaced font of that width fits inside the list box.
  EXPECT_GE(g.controls[0].cx, 79 * 8);
  // Controls that touch in the template touch in pixels.
  EXPECT_EQ(g.controls[1].x + g.controls[1].cx, g.controls[2].x);
}

TEST(PixelLayout, ADialogOfAnotherFrameOpensCentredOnItAndStaysOnTheScreen) {
  FontMetrics font;
  font.ascent = 12;
  font.descent = 4;
  font.averageWidth = 8;
  DialogTemplate t;
  t.cx = 100;  // 200 x 200 pixels
  t.cy = 100;
  const PixelBox owner{300, 100, 600, 400};
  DialogGeometry g = layoutDialogPixels(t, font, 1280, 800, &owner);
  EXPECT_EQ(g.frame.x + g.frame.cx / 2, owner.x + owner.cx / 2);
  EXPECT_EQ(g.frame.y + g.frame.cy / 2, owner.y + owner.cy / 2);
  const PixelBox corner{1200, 700, 100, 100};  // half off the screen
  g = layoutDialogPixels(t, font, 1280, 800, &corner);
  EXPECT_EQ(g.frame.x, 1280 - 200);
  EXPECT_EQ(g.frame.y, 800 - 200);
}

int brightness(Rgb c) { return c.r + c.g + c.b; }

TEST(PixelBoxes, RaisedBoxesAreLightAtTheTopLeftAndSunkenOnesDark) {
  struct Case {
    BoxType type;
    bool raised;
    std::size_t rings;
  };
  const Case cases[] = {
      {BoxType::Raised, true, 2},  {BoxType::DefaultRaised, true, 3}, {BoxType::Pressed, false, 2},
      {BoxType::Sunken, false, 2}, {BoxType::SunkenShaft, false, 2},  {BoxType::Popup, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    std::vector<BoxRing> rings = boxRings(c.type);
    ASSERT_EQ(rings.size(), c.rings);
    // The default button's outer ring is dark all round; every other ring has its light side.
    std::size_t first = c.type == BoxType::DefaultRaised ? 1 : 0;
    if (first == 1) {
      EXPECT_EQ(rings[0].topLeft, (Rgb{0, 0, 0}));
      EXPECT_EQ(rings[0].bottomRight, (Rgb{0, 0, 0}));
    }
    for (std::size_t i = first; i < rings.size(); ++i) {
      EXPECT_EQ(brightness(rings[i].topLeft) > brightness(rings[i].bottomRight), c.raised) << i;
    }
  }
}

}  // namespace
}  // namespace volsum::pm
