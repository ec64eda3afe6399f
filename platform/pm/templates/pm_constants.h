#pragma once
// Message numbers, styles, flags and identifiers of the Presentation Manager stand-in. The
// values are this system's own; only DID_OK, DID_CANCEL and SDA_RIBBONSTRIP are fixed by the
// programs that use them.

#include "platform/pm/templates/pm_types.h"

// Special window handles.
inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_OBJECT = 2;
inline constexpr HWND HWND_TOP = 3;
inline constexpr HWND HWND_BOTTOM = 4;

// Window messages.
inline constexpr ULONG WM_NULL = 0;
inline constexpr ULONG WM_CREATE = 1;
inline constexpr ULONG WM_DESTROY = 2;
inline constexpr ULONG WM_PAINT = 3;
inline constexpr ULONG WM_SHOW = 4;
inline constexpr ULONG WM_ENABLE = 5;
inline constexpr ULONG WM_MOVE = 6;
inline constexpr ULONG WM_SIZE = 7;
inline constexpr ULONG WM_ACTIVATE = 8;
inline constexpr ULONG WM_SETFOCUS = 9;
inline constexpr ULONG WM_CHAR = 10;
inline constexpr ULONG WM_COMMAND = 11;
inline constexpr ULONG WM_SYSCOMMAND = 12;
inline constexpr ULONG WM_HELP = 13;
inline constexpr ULONG WM_CONTROL = 14;
inline constexpr ULONG WM_CLOSE = 15;
inline constexpr ULONG WM_QUIT = 16;
inline constexpr ULONG WM_INITDLG = 17;
inline constexpr ULONG WM_QUERYDLGCODE = 18;
inline constexpr ULONG WM_DRAWITEM = 19;
inline constexpr ULONG WM_SETICON = 20;
inline constexpr ULONG WM_QUERYICON = 21;
inline constexpr ULONG WM_BUTTON1DOWN = 22;
inline constexpr ULONG WM_BUTTON1UP = 23;
inline constexpr ULONG WM_WHEEL = 24;  ///< mp1: the pointer position, mp2: +1 down, -1 up
inline constexpr ULONG WM_SETWINDOWPARAMS = 25;
inline constexpr ULONG WM_PRESPARAMCHANGED = 26;
inline constexpr ULONG WM_MOUSEMOVE = 27;  ///< mp1: the pointer position (no button pressed)
inline constexpr ULONG WM_TIMER = 28;      ///< mp1: the timer's id (WinStartTimer)
inline constexpr ULONG WM_USER = 0x1000;

// Window styles (high word: all windows; low word: the class's own).
inline constexpr ULONG WS_VISIBLE = 0x80000000;
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG WS_SAVEBITS = 0x08000000;
inline constexpr ULONG WS_MINIMIZED = 0x04000000;
inline constexpr ULONG WS_MAXIMIZED = 0x02000000;
inline constexpr ULONG WS_SYNCPAINT = 0x01000000;
inline constexpr ULONG WS_GROUP = 0x00100000;
inline constexpr ULONG WS_TABSTOP = 0x00200000;

// Frame styles and frame-creation flags.
inline constexpr ULONG FS_BORDER = 0x0001;
inline constexpr ULONG FS_DLGBORDER = 0x0002;
inline constexpr ULONG FS_SIZEBORDER = 0x0004;
inline constexpr ULONG FS_NOBYTEALIGN = 0x0008;
inline constexpr ULONG FCF_TITLEBAR = 0x0001;
inline constexpr ULONG FCF_SYSMENU = 0x0002;
inline constexpr ULONG FCF_MENU = 0x0004;
inline constexpr ULONG FCF_SIZEBORDER = 0x0008;
inline constexpr ULONG FCF_MINBUTTON = 0x0010;
inline constexpr ULONG FCF_MAXBUTTON = 0x0020;
inline constexpr ULONG FCF_MINMAX = FCF_MINBUTTON | FCF_MAXBUTTON;
inline constexpr ULONG FCF_HIDEBUTTON = 0x0040;
inline constexpr ULONG FCF_DLGBORDER = 0x0080;
inline constexpr ULONG FCF_BORDER = 0x0100;
inline constexpr ULONG FCF_NOBYTEALIGN = 0x0200;
inline constexpr ULONG FCF_TASKLIST = 0x0400;
inline constexpr ULONG FCF_ICON = 0x0800;

// Frame control ids.
inline constexpr USHORT FID_SYSMENU = 0xFF01;
inline constexpr USHORT FID_TITLEBAR = 0xFF02;
inline constexpr USHORT FID_MINMAX = 0xFF03;
inline constexpr USHORT FID_MENU = 0xFF04;
inline constexpr USHORT FID_CLIENT = 0xFF05;

// Dialog results and ids.
inline constexpr USHORT DID_OK = 1;
inline constexpr USHORT DID_CANCEL = 2;
inline constexpr USHORT DID_ERROR = 0xFFFF;

// System commands (WM_SYSCOMMAND) and the system menu's item ids.
inline constexpr USHORT SC_RESTORE = 0x8100;
inline constexpr USHORT SC_MOVE = 0x8101;
inline constexpr USHORT SC_SIZE = 0x8102;
inline constexpr USHORT SC_MINIMIZE = 0x8103;
inline constexpr USHORT SC_MAXIMIZE = 0x8104;
inline constexpr USHORT SC_HIDE = 0x8105;
inline constexpr USHORT SC_CLOSE = 0x8106;
inline constexpr USHORT SC_TASKMANAGER = 0x8107;
inline constexpr USHORT SC_SYSMENU = 0x8110;
inline constexpr USHORT SC_SEPARATOR1 = 0x81F1;  ///< separators get ids of their own
inline constexpr USHORT SC_SEPARATOR2 = 0x81F2;

// Command sources (second parameter of WM_COMMAND, WM_SYSCOMMAND and WM_HELP, low word).
inline constexpr USHORT CMDSRC_OTHER = 0;
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_ACCELERATOR = 3;

// Dialog codes (WM_QUERYDLGCODE results).
inline constexpr ULONG DLGC_ENTRYFIELD = 0x0001;
inline constexpr ULONG DLGC_BUTTON = 0x0002;
inline constexpr ULONG DLGC_STATIC = 0x0008;
inline constexpr ULONG DLGC_DEFAULT = 0x0010;
inline constexpr ULONG DLGC_PUSHBUTTON = 0x0020;
inline constexpr ULONG DLGC_SCROLLBAR = 0x0080;
inline constexpr ULONG DLGC_MENU = 0x0100;

// Button styles.
inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_HELP = 0x0100;
inline constexpr ULONG BS_DEFAULT = 0x0400;
inline constexpr ULONG BS_NOPOINTERFOCUS = 0x0800;
inline constexpr ULONG BM_CLICK = 0x0120;  ///< presses the button as the user would

// Static styles (SS_* in the low byte, DT_* text flags beside them).
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG SS_GROUPBOX = 0x0002;
inline constexpr ULONG SS_ICON = 0x0003;
inline constexpr ULONG SS_FGNDRECT = 0x0004;
inline constexpr ULONG SM_SETHANDLE = 0x0110;  ///< mp1: the icon of an SS_ICON static
inline constexpr ULONG SM_QUERYHANDLE = 0x0111;

// Text drawing flags (WinDrawText, SS_TEXT statics).
inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG DT_RIGHT = 0x0200;
inline constexpr ULONG DT_TOP = 0x0000;
inline constexpr ULONG DT_VCENTER = 0x0400;
inline constexpr ULONG DT_BOTTOM = 0x0800;
inline constexpr ULONG DT_MNEMONIC = 0x2000;
inline constexpr ULONG DT_ERASERECT = 0x8000;

// List box styles, messages and item indexes.
inline constexpr ULONG LS_MULTIPLESEL = 0x0001;
inline constexpr ULONG LS_OWNERDRAW = 0x0002;
inline constexpr ULONG LS_NOADJUSTPOS = 0x0004;
inline constexpr ULONG LS_HORZSCROLL = 0x0008;
inline constexpr ULONG LM_QUERYITEMCOUNT = 0x0160;
inline constexpr ULONG LM_INSERTITEM = 0x0161;  ///< mp1: index or LIT_*, mp2: the text
inline constexpr ULONG LM_DELETEITEM = 0x0162;
inline constexpr ULONG LM_DELETEALL = 0x0163;
inline constexpr ULONG LM_SELECTITEM = 0x0164;  ///< mp1: index, mp2: TRUE selects
inline constexpr ULONG LM_QUERYSELECTION = 0x0165;
inline constexpr ULONG LM_QUERYITEMTEXT = 0x0166;  ///< mp1: (index, buffer size), mp2: buffer
inline constexpr ULONG LM_QUERYITEMTEXTLENGTH = 0x0167;
inline constexpr ULONG LM_SETTOPINDEX = 0x0168;
inline constexpr ULONG LM_QUERYTOPINDEX = 0x0169;
inline constexpr ULONG LM_SETITEMTEXT = 0x016A;
inline constexpr ULONG LM_QUERYCOLUMN = 0x016B;  ///< -> the first column shown (LS_HORZSCROLL)
inline constexpr SHORT LIT_END = -1;
inline constexpr SHORT LIT_SORTASCENDING = -2;
inline constexpr SHORT LIT_SORTDESCENDING = -3;
inline constexpr SHORT LIT_FIRST = -1;
inline constexpr SHORT LIT_NONE = -1;
inline constexpr SHORT LIT_MEMERROR = -2;
inline constexpr SHORT LIT_ERROR = -3;
inline constexpr USHORT LN_SELECT = 1;  ///< WM_CONTROL notification: the cursor moved
inline constexpr USHORT LN_COLUMN = 2;  ///< WM_CONTROL notification: the first column shown moved

// Menu styles, attributes and messages.
inline constexpr USHORT MIS_TEXT = 0x0001;
inline constexpr USHORT MIS_BITMAP = 0x0002;
inline constexpr USHORT MIS_SEPARATOR = 0x0004;
inline constexpr USHORT MIS_SUBMENU = 0x0010;
inline constexpr USHORT MIS_SYSCOMMAND = 0x0040;
inline constexpr USHORT MIA_CHECKED = 0x0100;
inline constexpr USHORT MIA_DISABLED = 0x0200;
inline constexpr USHORT MIA_HILITED = 0x0400;
inline constexpr SHORT MIT_END = -1;
inline constexpr SHORT MIT_NONE = -1;
inline constexpr SHORT MIT_ERROR = -1;
inline constexpr ULONG MS_TITLEBUTTON = 0x0001;
inline constexpr ULONG MM_INSERTITEM = 0x0180;  ///< mp1: PMENUITEM, mp2: text; -> position
inline constexpr ULONG MM_DELETEITEM = 0x0181;  ///< mp1: (id, include submenus); -> items left
inline constexpr ULONG MM_QUERYITEM = 0x0182;   ///< mp1: (id, include submenus), mp2: PMENUITEM
inline constexpr ULONG MM_QUERYITEMCOUNT = 0x0183;
inline constexpr ULONG MM_ITEMIDFROMPOSITION = 0x0184;  ///< mp1: position; -> id or MIT_ERROR
inline constexpr ULONG MM_QUERYITEMATTR = 0x0185;       ///< mp1: (id, include submenus), mp2: mask
inline constexpr ULONG MM_SETITEMATTR = 0x0186;         ///< mp2: (mask, value)
inline constexpr ULONG MM_QUERYITEMTEXT = 0x0187;       ///< mp1: (id, buffer size), mp2: buffer
inline constexpr ULONG MM_ITEMPOSITIONFROMID = 0x0188;

// Slider styles, messages, attributes and parts.
inline constexpr ULONG SLS_HORIZONTAL = 0x0000;
inline constexpr ULONG SLS_VERTICAL = 0x0001;
inline constexpr ULONG SLS_CENTER = 0x0000;
inline constexpr ULONG SLS_BOTTOM = 0x0002;
inline constexpr ULONG SLS_TOP = 0x0004;
inline constexpr ULONG SLS_LEFT = SLS_BOTTOM;
inline constexpr ULONG SLS_RIGHT = SLS_TOP;
inline constexpr ULONG SLS_SNAPTOINCREMENT = 0x0008;
inline constexpr ULONG SLS_OWNERDRAW = 0x0010;
inline constexpr ULONG SLS_READONLY = 0x0020;
inline constexpr ULONG SLS_RIBBONSTRIP = 0x0040;
inline constexpr ULONG SLS_PRIMARYSCALE1 = 0x0000;
inline constexpr ULONG SLS_PRIMARYSCALE2 = 0x0080;
inline constexpr ULONG SLM_SETSLIDERINFO = 0x01A0;  ///< mp1: (attribute, attribute type)
inline constexpr ULONG SLM_QUERYSLIDERINFO = 0x01A1;
inline constexpr ULONG SLM_SETTICKSIZE = 0x01A2;  ///< mp1: (tick or SMA_SETALLTICKS, length)
inline constexpr ULONG SLM_QUERYTICKSIZE = 0x01A3;
inline constexpr ULONG SLM_SETSCALETEXT = 0x01A4;    ///< mp1: tick, mp2: text
inline constexpr ULONG SLM_QUERYSCALETEXT = 0x01A5;  ///< mp1: (tick, buffer size), mp2: buffer
inline constexpr ULONG SLM_QUERYTICKPOS = 0x01A6;    ///< -> (x, y) of the tick, pixels
inline constexpr USHORT SMA_SHAFTDIMENSIONS = 0;     ///< value: low word breadth, high length
inline constexpr USHORT SMA_SHAFTPOSITION = 1;
inline constexpr USHORT SMA_SLIDERARMDIMENSIONS = 2;
inline constexpr USHORT SMA_SLIDERARMPOSITION = 3;
inline constexpr USHORT SMA_RANGEVALUE = 0;
inline constexpr USHORT SMA_INCREMENTVALUE = 1;
inline constexpr USHORT SMA_SETALLTICKS = 0xFFFF;
inline constexpr LONG SDA_RIBBONSTRIP = 1;
inline constexpr LONG SDA_SLIDERSHAFT = 2;
inline constexpr LONG SDA_BACKGROUND = 3;
inline constexpr LONG SDA_SLIDERARM = 4;
inline constexpr USHORT SLN_CHANGE = 1;

// Colour indexes (WinFillRect, WinDrawText).
inline constexpr LONG CLR_DEFAULT = -1;
inline constexpr LONG CLR_BLACK = 0;
inline constexpr LONG CLR_WHITE = 1;
inline constexpr LONG CLR_BLUE = 2;
inline constexpr LONG CLR_RED = 3;
inline constexpr LONG CLR_PINK = 4;
inline constexpr LONG CLR_GREEN = 5;
inline constexpr LONG CLR_CYAN = 6;
inline constexpr LONG CLR_YELLOW = 7;
inline constexpr LONG CLR_NEUTRAL = 8;
inline constexpr LONG CLR_DARKGRAY = 9;
inline constexpr LONG CLR_DARKBLUE = 10;
inline constexpr LONG CLR_DARKRED = 11;
inline constexpr LONG CLR_DARKPINK = 12;
inline constexpr LONG CLR_DARKGREEN = 13;
inline constexpr LONG CLR_DARKCYAN = 14;
inline constexpr LONG CLR_BROWN = 15;
inline constexpr LONG CLR_PALEGRAY = 16;
inline constexpr LONG CLR_BACKGROUND = 17;

// Presentation parameters.
inline constexpr ULONG PP_FOREGROUNDCOLOR = 1;
inline constexpr ULONG PP_BACKGROUNDCOLOR = 2;
inline constexpr ULONG PP_HILITEFOREGROUNDCOLOR = 3;
inline constexpr ULONG PP_HILITEBACKGROUNDCOLOR = 4;
inline constexpr ULONG PP_FONTNAMESIZE = 5;
inline constexpr ULONG PP_DISABLEDFOREGROUNDCOLOR = 6;
inline constexpr ULONG QPF_NOINHERIT = 0x0001;

// Keyboard: WM_CHAR flags (mp1 low word) and virtual keys (mp2 high word).
inline constexpr USHORT KC_CHAR = 0x0001;
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;
inline constexpr USHORT KC_SCANCODE = 0x0004;
inline constexpr USHORT KC_SHIFT = 0x0008;
inline constexpr USHORT KC_CTRL = 0x0010;
inline constexpr USHORT KC_ALT = 0x0020;
inline constexpr USHORT KC_KEYUP = 0x0040;
inline constexpr USHORT VK_BACKSPACE = 1;
inline constexpr USHORT VK_TAB = 2;
inline constexpr USHORT VK_BACKTAB = 3;
inline constexpr USHORT VK_NEWLINE = 4;
inline constexpr USHORT VK_ENTER = 5;
inline constexpr USHORT VK_ESC = 6;
inline constexpr USHORT VK_SPACE = 7;
inline constexpr USHORT VK_PAGEUP = 8;
inline constexpr USHORT VK_PAGEDOWN = 9;
inline constexpr USHORT VK_END = 10;
inline constexpr USHORT VK_HOME = 11;
inline constexpr USHORT VK_LEFT = 12;
inline constexpr USHORT VK_UP = 13;
inline constexpr USHORT VK_RIGHT = 14;
inline constexpr USHORT VK_DOWN = 15;
inline constexpr USHORT VK_INSERT = 16;
inline constexpr USHORT VK_DELETE = 17;
inline constexpr USHORT VK_F1 = 20;  ///< VK_F1 + n - 1 is function key n (1 ... 12)

// Switch list.
inline constexpr ULONG SWL_INVISIBLE = 1;
inline constexpr ULONG SWL_GRAYED = 2;
inline constexpr ULONG SWL_VISIBLE = 4;
inline constexpr ULONG SWL_NOTJUMPABLE = 1;
inline constexpr ULONG SWL_JUMPABLE = 2;

// Window positioning and relations.
inline constexpr ULONG SWP_SIZE = 0x0001;
inline constexpr ULONG SWP_MOVE = 0x0002;
inline constexpr ULONG SWP_ZORDER = 0x0004;
inline constexpr ULONG SWP_SHOW = 0x0008;
inline constexpr ULONG SWP_HIDE = 0x0010;
inline constexpr ULONG SWP_ACTIVATE = 0x0080;
inline constexpr ULONG SWP_MINIMIZE = 0x0400;
inline constexpr ULONG SWP_MAXIMIZE = 0x0800;
inline constexpr ULONG SWP_RESTORE = 0x1000;
inline constexpr LONG QW_NEXT = 0;
inline constexpr LONG QW_PREV = 1;
inline constexpr LONG QW_TOP = 2;
inline constexpr LONG QW_BOTTOM = 3;
inline constexpr LONG QW_OWNER = 4;
inline constexpr LONG QW_PARENT = 5;
inline constexpr LONG QWL_STYLE = -2;
inline constexpr LONG QWS_ID = -1;

// WinAlarm styles.
inline constexpr ULONG WA_WARNING = 0;
inline constexpr ULONG WA_NOTE = 1;
inline constexpr ULONG WA_ERROR = 2;

// Window classes of the system (names of the built-in classes).
inline constexpr PCSZ WC_FRAME = "@Frame";
inline constexpr PCSZ WC_BUTTON = "@Button";
inline constexpr PCSZ WC_STATIC = "@Static";
inline constexpr PCSZ WC_LISTBOX = "@ListBox";
inline constexpr PCSZ WC_SLIDER = "@Slider";
inline constexpr PCSZ WC_MENU = "@Menu";
inline constexpr PCSZ WC_TITLEBAR = "@TitleBar";
inline constexpr PCSZ WC_MINMAX = "@MinMax";
