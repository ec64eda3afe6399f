// The menu class: items with styles, attributes, ids and submenus, and the MM_* messages.

#include "platform/pm/window_system/menu.h"

#include <cstring>

#include "platform/pm/window_system/pm_win.h"

namespace volsum::pm {
namespace {

// A menu's items and what the MM_* messages ask of them; the procedure decodes the messages.
struct MenuExtra : WindowExtra {
  std::vector<MenuItemData> items;

  /// Inserts an item at its position (at the end when out of range); its index.
  SHORT insert(const MENUITEM& item, const char* text) {
    MenuItemData d;
    d.item = item;
    if (text != nullptr) d.text = text;
    const std::size_t pos =
        item.iPosition < 0 || static_cast<std::size_t>(item.iPosition) > items.size()
            ? items.size()
            : static_cast<std::size_t>(item.iPosition);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), d);
    currentSystem()->invalidate();
    return static_cast<SHORT>(pos);
  }
  /// Deletes an item (and destroys its submenu); the items left here.
  SHORT remove(HWND self, USHORT id, bool deep);
  /// Copies an item with its index; false when there is none.
  bool query(HWND self, USHORT id, bool deep, MENUITEM* out);
  /// The id at a position, MIT_ERROR out of range.
  SHORT idAt(SHORT pos) const {
    if (pos < 0 || static_cast<std::size_t>(pos) >= items.size()) return MIT_ERROR;
    return static_cast<SHORT>(items[static_cast<std::size_t>(pos)].item.id);
  }
  /// The attributes of an item under a mask (0 when there is none), and setting them.
  USHORT attributes(HWND self, USHORT id, bool deep, USHORT mask);
  bool setAttributes(HWND self, USHORT id, bool deep, USHORT mask, USHORT value);
  /// Copies an item's text into a buffer of `size` bytes; the text's length (0: none).
  SHORT text(HWND self, USHORT id, USHORT size, char* buffer);
  SHORT count() const { return static_cast<SHORT>(items.size()); }
};

// The menu that holds item `id` (this one or, with `deep`, a submenu) and its index there.
std::pair<MenuExtra*, std::size_t> findItem(HWND menu, USHORT id, bool deep) {
  MenuExtra* m = extraOf<MenuExtra>(menu);
  if (m == nullptr) return {nullptr, 0};
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    if (m->items[i].item.id == id) return {m, i};
  }
  if (deep) {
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
  std::size_t n = std::min<std::size_t>(text.size(), size - 1u);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

std::vector<MenuItemData>* menuItems(HWND menu) {
  MenuExtra* m = extraOf<MenuExtra>(menu);
  return m == nullptr ? nullptr : &m->items;
}

SHORT MenuExtra::remove(HWND self, USHORT id, bool deep) {
  auto [menu, index] = findItem(self, id, deep);
  if (menu != nullptr) {
    HWND sub = menu->items[index].item.hwndSubMenu;
    menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (sub != 0) WinDestroyWindow(sub);
    currentSystem()->invalidate();
  }
  return count();
}

bool MenuExtra::query(HWND self, USHORT id, bool deep, MENUITEM* out) {
  auto [menu, index] = findItem(self, id, deep);
  if (menu == nullptr) return false;
  if (out != nullptr) {
    *out = menu->items[index].item;
    out->iPosition = static_cast<SHORT>(index);
  }
  return true;
}

USHORT MenuExtra::attributes(HWND self, USHORT id, bool deep, USHORT mask) {
  auto [menu, index] = findItem(self, id, deep);
  return menu == nullptr ? USHORT{0}
                         : static_cast<USHORT>(menu->items[index].item.afAttribute & mask);
}

bool MenuExtra::setAttributes(HWND self, USHORT id, bool deep, USHORT mask, USHORT value) {
  auto [menu, index] = findItem(self, id, deep);
  if (menu == nullptr) return false;
  USHORT& attr = menu->items[index].item.afAttribute;
  attr = static_cast<USHORT>((attr & ~mask) | (value & mask));
  currentSystem()->invalidate();
  return true;
}

SHORT MenuExtra::text(HWND self, USHORT id, USHORT size, char* buffer) {
  auto [menu, index] = findItem(self, id, false);
  const std::string& shown = menu == nullptr ? std::string() : menu->items[index].text;
  copyText(shown, size, buffer);
  return static_cast<SHORT>(shown.size());
}

MRESULT EXPENTRY menuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    currentSystem()->window(hwnd)->extra = std::make_unique<MenuExtra>();
    return nullptr;
  }
  MenuExtra* m = extraOf<MenuExtra>(hwnd);
  if (m == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  // Most messages name an item in mp1's low word, and whether submenus count in its high one.
  const USHORT id = SHORT1FROMMP(mp1);
  const bool deep = SHORT2FROMMP(mp1) != 0;
  switch (msg) {
    case MM_INSERTITEM: {
      const auto* item = static_cast<const MENUITEM*>(PVOIDFROMMP(mp1));
      if (item == nullptr) return MRFROMSHORT(MIT_ERROR);
      return MRFROMSHORT(m->insert(*item, static_cast<const char*>(PVOIDFROMMP(mp2))));
    }
    case MM_DELETEITEM:
      return MRFROMSHORT(m->remove(hwnd, id, deep));
    case MM_QUERYITEM:
      return MRFROMLONG(m->query(hwnd, id, deep, static_cast<MENUITEM*>(PVOIDFROMMP(mp2))));
    case MM_QUERYITEMCOUNT:
      return MRFROMSHORT(m->count());
    case MM_ITEMIDFROMPOSITION:
      return MRFROMSHORT(m->idAt(static_cast<SHORT>(SHORT1FROMMP(mp1))));
    case MM_ITEMPOSITIONFROMID: {
      auto [menu, index] = findItem(hwnd, id, false);
      return menu == nullptr ? MRFROMSHORT(MIT_NONE) : MRFROMSHORT(index);
    }
    case MM_QUERYITEMATTR:
      return MRFROMSHORT(m->attributes(hwnd, id, deep, SHORT1FROMMP(mp2)));
    case MM_SETITEMATTR:
      return MRFROMLONG(
          m->setAttributes(hwnd, id, deep, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)) ? TRUE : FALSE);
    case MM_QUERYITEMTEXT:
      return MRFROMSHORT(
          m->text(hwnd, id, SHORT2FROMMP(mp1), static_cast<char*>(PVOIDFROMMP(mp2))));
    case WM_QUERYDLGCODE:
      return MRFROMLONG(DLGC_MENU);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace volsum::pm
