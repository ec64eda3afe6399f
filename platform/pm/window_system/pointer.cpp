// Pointers (icons): loading from the program's resources, choosing the image that fits the
// device, and drawing an image into character cells.

#include <algorithm>
#include <cstdlib>

#include "platform/pm/window_system/frame_desktop.h"
#include "platform/pm/window_system/painter.h"
#include "platform/pm/window_system/pixel_painter.h"
#include "platform/pm/window_system/pm_win.h"
#include "platform/pm/window_system/surface.h"

namespace volsum::pm {
namespace {

// The icon size of this system's devices, in pixels (4 x 2 cells).
constexpr int kIconSize = 32;

// Scores the usable images and returns the best, or null when none is well formed. On a 640 x 400
// display, a 32 x 32 image for any display scores 0, one for 640 x 350 scores 1224000, and one for
// 1024 x 768 is passed over.
const IconImage* chooseImage(const IconResource& icon, LONG displayCx, LONG displayCy) {
  const IconImage* best = nullptr;
  long bestScore = 0;
  for (const IconImage& image : icon.images) {
    // The pixel count must match the size because sample() indexes the pixels without a bounds
    // check.
    if (image.cx == 0 || image.cy == 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.cx) * image.cy) {
      continue;
    }
    bool any = image.displayCx == 0 && image.displayCy == 0;
    bool fits = any || (image.displayCx <= displayCx && image.displayCy <= displayCy);
    if (!fits) continue;
    // A display-specific image beats one for any display; a larger fitting display beats a
    // smaller one; the size nearest the device's icon size breaks ties.
    long score = (any ? 0 : 1000000L + static_cast<long>(image.displayCx) * image.displayCy) -
                 std::labs(image.cx - kIconSize) - std::labs(image.cy - kIconSize);
    // Scores can be negative (a 16 x 16 image for any display has -32), so the first candidate is
    // taken whatever its score. On equal scores the earlier image stays.
    if (best == nullptr || score > bestScore) {
      best = &image;
      bestScore = score;
    }
  }
  // When every usable image is meant for a larger display, the first well-formed one is taken, so
  // the icon still loads.
  if (best == nullptr && !icon.images.empty()) {
    for (const IconImage& image : icon.images) {
      if (image.cx != 0 && image.cy != 0 &&
          image.pixels.size() == static_cast<std::size_t>(image.cx) * image.cy) {
        return &image;
      }
    }
  }
  return best;
}

// The caller must keep x and y inside the image. An index beyond the palette counts as
// transparent.
std::optional<Rgb> sample(const IconImage& image, int x, int y) {
  std::uint8_t index =
      image.pixels[static_cast<std::size_t>(y) * image.cx + static_cast<std::size_t>(x)];
  if (index == IconImage::kTransparent || index >= image.palette.size()) return std::nullopt;
  return rgbFromLong(image.palette[index]);
}

}  // namespace

// Treats each cell as two stacked dots, the upper and lower half block, and samples the icon once
// for each.
void drawIconCells(CellGrid& grid, const IconImage& image, const CellRect& area,
                   const CellRect& clip) {
  int cols = area.col1 - area.col0;
  int rows = area.row1 - area.row0;
  if (cols <= 0 || rows <= 0 || image.cx == 0 || image.cy == 0) return;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      int col = area.col0 + c, row = area.row0 + r;
      // Cells outside the clip are skipped instead of shrinking the area, so a partly hidden icon
      // keeps its scale.
      if (!clip.contains(col, row) || !grid.contains(col, row)) continue;
      // Samples at the middle of each dot, which also keeps the indexes inside the image. For 32 x
      // 32 pixels in 4 x 2 cells, the columns read x 4, 12, 20 and 28, and the first row reads y 4
      // and 12.
      int sx = ((2 * c + 1) * image.cx) / (2 * cols);
      int syTop = ((4 * r + 1) * image.cy) / (4 * rows);
      int syBottom = ((4 * r + 3) * image.cy) / (4 * rows);
      std::optional<Rgb> top = sample(image, sx, syTop);
      std::optional<Rgb> bottom = sample(image, sx, syBottom);
      Cell cell = grid.at(col, row);
      if (top && bottom) {
        cell = Cell{U'▀', *top, *bottom, 0};
      } else if (top) {
        // With one half opaque, the other half shows the cell's old background; the character that
        // stood there is lost.
        cell = Cell{U'▀', *top, cell.bg, 0};
      } else if (bottom) {
        cell = Cell{U'▄', *bottom, cell.bg, 0};
      } else {
        continue;
      }
      grid.set(col, row, cell);
    }
  }
}

}  // namespace volsum::pm

using volsum::pm::currentSystem;

HPOINTER WinLoadPointer(HWND, HMODULE hmod, ULONG idres) {
  volsum::pm::System* s = currentSystem();
  const volsum::pm::ResourceSet* resources = volsum::pm::programResources();
  if (s == nullptr || hmod != NULLHANDLE || resources == nullptr) return 0;
  auto it = resources->pointers.find(static_cast<USHORT>(idres));
  if (it == resources->pointers.end()) return 0;
  const POINTL display = s->frameDesktop().display();
  const volsum::pm::IconImage* image = volsum::pm::chooseImage(it->second, display.x, display.y);
  if (image == nullptr) return 0;
  // The shell keeps the address of the resource as well as the image, so the resource set must
  // outlive the handle.
  return s->shell().addPointer(*image, &it->second);
}

BOOL WinDestroyPointer(HPOINTER hptr) {
  volsum::pm::System* s = currentSystem();
  return s != nullptr && s->shell().removePointer(hptr) ? TRUE : FALSE;
}

BOOL WinDrawPointer(HPS hps, LONG x, LONG y, HPOINTER hptr, ULONG) {
  volsum::pm::System* s = currentSystem();
  if (s == nullptr) return FALSE;
  volsum::pm::PaintSpace* space = s->space(hps);
  const volsum::pm::IconImage* image = s->shell().pointer(hptr);
  // This check also ensures that pointerSizes() below returns at least the loaded image, since
  // both look up the same handle.
  if (space == nullptr || image == nullptr) return FALSE;
  // The pointer's 32 x 32 pixels from (x, y): the icon at its own size (times the pixel
  // scale), or fitted to the cells.
  std::unique_ptr<volsum::pm::Surface> surface = volsum::pm::Surface::of(hps);
  surface->icon(s->shell().pointerSizes(hptr), surface->fromWindow(RECTL{x, y, x + 32, y + 32}));
  return TRUE;
}

namespace volsum::pm {

HPOINTER ShellState::addPointer(const IconImage& image, const IconResource* sizes) {
  // The counter is raised before use and offset, so a new handle differs from the 0 that
  // WinLoadPointer returns on failure. The image is stored as a copy, the sizes only as a pointer.
  HPOINTER h = ++lastPointer_ + 0x7000;
  pointers_[h] = Pointer{image, sizes};
  return h;
}

// The result points into the stored entry and must not be used once that pointer is removed.
const IconImage* ShellState::pointer(HPOINTER hptr) {
  auto it = pointers_.find(hptr);
  return it == pointers_.end() ? nullptr : &it->second.image;
}

std::vector<const IconImage*> ShellState::pointerSizes(HPOINTER hptr) {
  std::vector<const IconImage*> out;
  auto it = pointers_.find(hptr);
  if (it == pointers_.end()) return out;
  // One image a size: the one loaded for this display, then the other sizes.
  out.push_back(&it->second.image);
  if (it->second.sizes == nullptr) return out;
  for (const IconImage& image : it->second.sizes->images) {
    // Starting from the loaded image lets it win over others of its size: with two 32 x 32 images
    // and one of 40 x 40, the result is the loaded 32 and the 40.
    const bool known = std::any_of(out.begin(), out.end(), [&](const IconImage* i) {
      return i->cx == image.cx && i->cy == image.cy;
    });
    if (!known && image.cx != 0 && image.cy != 0 &&
        image.pixels.size() == static_cast<std::size_t>(image.cx) * image.cy) {
      out.push_back(&image);
    }
  }
  return out;
}

// Drops the window from the icon slots and the switch list, so that neither keeps its handle. A
// window in neither list is left without effect.
void ShellState::forget(HWND hwnd) {
  std::erase(iconSlots_, hwnd);
  std::erase_if(switches_, [hwnd](const SwitchEntry& e) { return e.data.hwnd == hwnd; });
}

}  // namespace volsum::pm
