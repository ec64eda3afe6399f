// The menu class: items with styles, attributes, ids and submenus, and the MM_* messages.

#include "platform/pm/menu.h"

#include <cstring>

#include "platform/pm/pm_win.h"

namespace volsum::pm {
namespace {

// Created by menuProc on WM_CREATE and kept in the window's extra. Before that extraOf gives null,
// which findItem and menuItems take as "no menu here".
struct MenuExtra : WindowExtra {
  std::vector<MenuItemData> items;
};

// The menu that holds item `id` (this one or, with `deep`, a submenu) and its index there.
std::pair<MenuExtra*, std::size_t> findItem(HWND menu, USHORT id, bool deep) {
  // The index in the result belongs to the menu in the result, which with `deep` need not be the
  // menu asked, so callers must use the two together.
  MenuExtra* m = extraOf<MenuExtra>(menu);
  if (m == nullptr) return {nullptr, 0};
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    if (m->items[i].item.id == id) return {m, i};
  }
  if (deep) {
    // Every item of this level has been compared by now, so an id used both here and in a submenu
    // finds the one here.
    for (const MenuItemData& d : m->items) {
      if (d.item.hwndSubMenu == 0) continue;
      auto found = findItem(d.item.hwndSubMenu, id, true);
      if (found.first != nullptr) return found;
    }
  }
  return {nullptr, 0};
}

void copyText(const std::string& text, USHORT size, char* buffer) {
  if (buffer == nullptr || size == 0) return;
  // Leaves room for the NUL: "Refresh" into 5 bytes becomes "Refr". Size 0 must return first, or
  // size - 1u would wrap to a huge count.
  std::size_t n = std::min<std::size_t>(text.size(), size - 1u);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

std::vector<MenuItemData>* menuItems(HWND menu) {
  MenuExtra* m = extraOf<MenuExtra>(menu);
  // Points at the live items, not a copy: an MM_INSERTITEM or MM_DELETEITEM can invalidate
  // references into them.
  return m == nullptr ? nullptr : &m->items;
}

MRESULT EXPENTRY menuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  System* s = currentSystem();
  Window* w = s->window(hwnd);
  // Handled before the lookup below, since the extra does not exist until this message has made
  // it.
  if (msg == WM_CREATE) {
    w->extra = std::make_unique<MenuExtra>();
    return nullptr;
  }
  MenuExtra* m = extraOf<MenuExtra>(hwnd);
  if (m == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  // This split of mp1 does not hold for each message: MM_INSERTITEM passes a pointer there,
  // MM_ITEMIDFROMPOSITION a position, and MM_QUERYITEMTEXT has the buffer size in the upper half,
  // so it searches with false instead of `deep`.
  USHORT id = SHORT1FROMMP(mp1);
  bool deep = SHORT2FROMMP(mp1) != 0;
  switch (msg) {
    case MM_INSERTITEM: {
      auto* item = static_cast<const MENUITEM*>(PVOIDFROMMP(mp1));
      if (item == nullptr) return MRFROMSHORT(MIT_ERROR);
      MenuItemData d;
      d.item = *item;
      if (mp2 != nullptr) d.text = static_cast<const char*>(PVOIDFROMMP(mp2));
      // A negative or too large position appends. With three items, 1 inserts before the second,
      // while -1, 3 and 9 all go to the end; the reply is the index really used.
      std::size_t pos =
          item->iPosition < 0 || static_cast<std::size_t>(item->iPosition) > m->items.size()
              ? m->items.size()
              : static_cast<std::size_t>(item->iPosition);
      m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(pos), d);
      s->invalidate();
      return MRFROMSHORT(pos);
    }
    case MM_DELETEITEM: {
      auto [menu, index] = findItem(hwnd, id, deep);
      if (menu != nullptr) {
        // The submenu handle is read before erase destroys the entry, and the entry goes before
        // the window, so no item names a destroyed submenu.
        HWND sub = menu->items[index].item.hwndSubMenu;
        menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(index));
        if (sub != 0) WinDestroyWindow(sub);
        s->invalidate();
      }
      return MRFROMSHORT(m->items.size());
    }
    case MM_QUERYITEM: {
      auto [menu, index] = findItem(hwnd, id, deep);
      auto* out = static_cast<MENUITEM*>(PVOIDFROMMP(mp2));
      if (menu == nullptr) return MRFROMLONG(FALSE);
      if (out != nullptr) {
        *out = menu->items[index].item;
        // The stored iPosition is still what the inserter passed, so the present index replaces it
        // in the reply.
        out->iPosition = static_cast<SHORT>(index);
      }
      return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMCOUNT:
      return MRFROMSHORT(m->items.size());
    case MM_ITEMIDFROMPOSITION: {
      auto pos = static_cast<SHORT>(SHORT1FROMMP(mp1));
      if (pos < 0 || static_cast<std::size_t>(pos) >= m->items.size()) {
        return MRFROMSHORT(MIT_ERROR);
      }
      return MRFROMSHORT(m->items[static_cast<std::size_t>(pos)].item.id);
    }
    case MM_ITEMPOSITIONFROMID: {
      auto [menu, index] = findItem(hwnd, id, false);
      return menu == nullptr ? MRFROMSHORT(MIT_NONE) : MRFROMSHORT(index);
    }
    case MM_QUERYITEMATTR: {
      auto [menu, index] = findItem(hwnd, id, deep);
      if (menu == nullptr) return MRFROMSHORT(0);
      return MRFROMSHORT(menu->items[index].item.afAttribute & SHORT1FROMMP(mp2));
    }
    case MM_SETITEMATTR: {
      auto [menu, index] = findItem(hwnd, id, deep);
      if (menu == nullptr) return MRFROMLONG(FALSE);
      USHORT mask = SHORT1FROMMP(mp2);
      USHORT value = SHORT2FROMMP(mp2);
      USHORT& attr = menu->items[index].item.afAttribute;
      // Only bits in the mask change: attributes 0110 with mask 0011 and value 0001 become 0100 |
      // 0001 = 0101.
      attr = static_cast<USHORT>((attr & ~mask) | (value & mask));
      s->invalidate();
      return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMTEXT: {
      auto [menu, index] = findItem(hwnd, id, false);
      if (menu == nullptr) {
        copyText("", SHORT2FROMMP(mp1), static_cast<char*>(PVOIDFROMMP(mp2)));
        return MRFROMSHORT(0);
      }
      const std::string& text = menu->items[index].text;
      copyText(text, SHORT2FROMMP(mp1), static_cast<char*>(PVOIDFROMMP(mp2)));
      // The full length, even when the copy was cut, so a result not below the buffer size tells
      // the caller that text is missing.
      return MRFROMSHORT(text.size());
    }
    case WM_QUERYDLGCODE:
      return MRFROMLONG(DLGC_MENU);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace volsum::pm
