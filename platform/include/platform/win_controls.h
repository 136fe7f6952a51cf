// Standard and common controls: button, static, edit, list box, combo box, scroll bar, tab
// control, list view; window scroll bars; owner-draw and notification structures.
// Implemented in src/controls.
#pragma once

#include "platform/win_types.h"
#include "platform/win_user.h"

// ---------------------------------------------------------------------------------------------
// Class names.
#define WC_BUTTONA "Button"
#define WC_STATICA "Static"
#define WC_EDITA "Edit"
#define WC_LISTBOXA "ListBox"
#define WC_COMBOBOXA "ComboBox"
#define WC_SCROLLBARA "ScrollBar"
#define WC_TABCONTROLA "SysTabControl32"
#define WC_LISTVIEWA "SysListView32"
// The unsuffixed names map to the ANSI spellings, so code using either form gets the same class
// string.
#define WC_BUTTON WC_BUTTONA
#define WC_STATIC WC_STATICA
#define WC_EDIT WC_EDITA
#define WC_LISTBOX WC_LISTBOXA
#define WC_COMBOBOX WC_COMBOBOXA
#define WC_SCROLLBAR WC_SCROLLBARA
#define WC_TABCONTROL WC_TABCONTROLA
#define WC_LISTVIEW WC_LISTVIEWA

// ---------------------------------------------------------------------------------------------
// Notifications and owner drawing.
typedef struct tagNMHDR {
  // The larger notification structures below each begin with an NMHDR. A WM_NOTIFY handler can
  // therefore read lParam as an NMHDR, test code, and only then cast to the full type; hdr has to
  // stay their first member.
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;

// Colour values of the common controls.
#define CLR_NONE 0xFFFFFFFFL
// A colour built with RGB has a zero top byte, so neither CLR_DEFAULT nor CLR_NONE can be mistaken
// for a real colour.
#define CLR_DEFAULT 0xFF000000L

// Notification codes count down from zero in unsigned arithmetic, so NM_CLICK is 0U - 2 =
// 0xFFFFFFFE. Each family has its own start (NM_ at 0, LVN_ at -100, TCN_ at -550), which keeps
// the codes apart: NM_ ends at -13 and LVN_ at -155.
#define NM_FIRST (0U - 0U)
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_HOVER (NM_FIRST - 13)

// Values of CtlType. They are plain numbers to compare with ==, unlike the ODA_ and ODS_ groups
// below, which are bits that can be combined.
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5

#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004

#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
#define ODS_HOTLIGHT 0x0040
#define ODS_INACTIVE 0x0080
#define ODS_NOACCEL 0x0100
#define ODS_NOFOCUSRECT 0x0200
#define ODS_COMBOBOXEDIT 0x1000

// Reaches the owner through the lParam of WM_DRAWITEM. The DC belongs to the control, so the owner
// must put back any object it selects into it before returning.
typedef struct tagDRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  // For a list or combo box this is the item index, and (UINT)-1 when the box is empty and only
  // the focus has to be drawn. Test for that before using it as an index.
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT, *PDRAWITEMSTRUCT;

// The lParam of WM_MEASUREITEM. It is filled in both directions: the control identifies the item,
// and the owner writes itemWidth and itemHeight. There is no window handle because a fixed-height
// list can ask while it is still being created.
typedef struct tagMEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT, *PMEASUREITEMSTRUCT;

// The lParam of WM_DELETEITEM, sent as items go away. It is the owner's chance to free whatever
// itemData points to.
typedef struct tagDELETEITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  HWND hwndItem;
  ULONG_PTR itemData;
} DELETEITEMSTRUCT, *LPDELETEITEMSTRUCT;

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
// win_dialog.h repeats this group under a guard on DLGC_WANTARROWS. Including this header first
// skips that copy, and including it second redefines each name, which the preprocessor accepts
// only while both definitions are identical. Change both together.
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
// The same bit as DLGC_WANTALLKEYS, so an answer cannot tell the two apart.
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// ---------------------------------------------------------------------------------------------
// Buttons.
#define BS_PUSHBUTTON 0x00000000L
// The types up to BS_OWNERDRAW are numbers, not bits. BS_AUTOCHECKBOX (3) contains the bit of
// BS_DEFPUSHBUTTON (1), so testing with & alone would take an automatic check box for a default
// button.
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_USERBUTTON 0x00000008L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_PUSHBOX 0x0000000AL
#define BS_OWNERDRAW 0x0000000BL
// Apply this mask before comparing a type: a style of 0x4003 gives 3, BS_AUTOCHECKBOX, with
// BS_NOTIFY left out.
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_RIGHTBUTTON BS_LEFTTEXT
#define BS_TEXT 0x00000000L
#define BS_ICON 0x00000040L
#define BS_BITMAP 0x00000080L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
// Both horizontal bits together, as BS_VCENTER is both vertical bits. Mask with BS_CENTER and
// compare; testing BS_LEFT alone also matches centred text.
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_PUSHLIKE 0x00001000L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L
#define BS_FLAT 0x00008000L

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BM_SETDONTCLICK 0x00F8

// The first three values are exclusive check states in the low two bits; BST_PUSHED and BST_FOCUS
// are flags added by BM_GETSTATE. A checked button that is pressed and has the focus reads 0x1 +
// 0x4 + 0x8 = 0x000D, so mask with 0x0003 to get the check state.
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

// Notification codes arrive in the high word of WM_COMMAND's wParam. A menu command also has zero
// there, so a handler tells the two apart by lParam, which is the control's window for a button
// and zero for a menu.
#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
// BN_PUSHED, BN_UNPUSHED and BN_DBLCLK are second names for existing values, so a switch cannot
// have a case for both names of a pair.
#define BN_PUSHED BN_HILITE
#define BN_UNPUSHED BN_UNHILITE
#define BN_DBLCLK BN_DOUBLECLICKED
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// ---------------------------------------------------------------------------------------------
// Statics.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_USERITEM 0x0000000AL
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_OWNERDRAW 0x0000000DL
#define SS_BITMAP 0x0000000EL
#define SS_ENHMETAFILE 0x0000000FL
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDVERT 0x00000011L
#define SS_ETCHEDFRAME 0x00000012L
// Static types need five bits: SS_ETCHEDHORZ to SS_ETCHEDFRAME are 0x10 to 0x12. A four-bit mask
// like that of the buttons would turn SS_ETCHEDVERT (0x11) into SS_CENTER (0x01).
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define SS_RIGHTJUST 0x00000400L
#define SS_SUNKEN 0x00001000L
#define SS_ENDELLIPSIS 0x00004000L

#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173

// A static reports clicks only when it has SS_NOTIFY.
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3

// ---------------------------------------------------------------------------------------------
// Edits.
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
// Matters for a multiline edit in a dialog: with it Enter starts a new line, without it Enter goes
// to the default button.
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L

#define EM_GETSEL 0x00B0
// wParam is the start and lParam the end of the selection; 0 and -1 select the whole text, and a
// start of -1 removes the selection.
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SETRECT 0x00B3
// Like EM_SETRECT but without redrawing the edit.
#define EM_SETRECTNP 0x00B4
#define EM_SCROLL 0x00B5
#define EM_LINESCROLL 0x00B6
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
// The first WORD of the buffer must hold its size in characters before the message is sent. The
// copied line has no terminating NUL, so the caller adds one at the returned length.
#define EM_GETLINE 0x00C4
// Limits what a person can enter. Text set by the program and text already present are not cut.
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
// wParam picks the margins with EC_ bits; lParam holds the left width in its low word and the
// right width in its high word.
#define EM_SETMARGINS 0x00D3
#define EM_GETMARGINS 0x00D4
#define EM_GETLIMITTEXT 0x00D5
#define EM_POSFROMCHAR 0x00D6
#define EM_CHARFROMPOS 0x00D7

#define EC_LEFTMARGIN 0x0001
#define EC_RIGHTMARGIN 0x0002
#define EC_USEFONTINFO 0xFFFF

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
// Sent before the changed text is drawn, while EN_CHANGE comes after. Setting the text from either
// handler raises the notification again, so such a handler needs a guard against recursion.
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

// ---------------------------------------------------------------------------------------------
// List boxes.
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_OWNERDRAWVARIABLE 0x0020L
// An owner-drawn list without this style keeps no text: the value passed as the string pointer of
// LB_ADDSTRING becomes the item's data. With it the list stores the strings itself.
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_MULTICOLUMN 0x0200L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
// For a list that holds only a count, set with LB_SETCOUNT, whose contents the owner supplies
// while drawing. It goes with LBS_OWNERDRAWFIXED and excludes LBS_SORT and LBS_HASSTRINGS.
#define LBS_NODATA 0x2000L
#define LBS_NOSEL 0x4000L
#define LBS_COMBOBOX 0x8000L
// Includes sorting, so the index returned by LB_ADDSTRING need not be the last one. The WS_ bits
// are not defined here and come from the included window headers.
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

#define LB_ADDSTRING 0x0180
// Puts the string at the given index (-1 for the end) without sorting, even in an LBS_SORT list.
#define LB_INSERTSTRING 0x0181
// Later items move down by one, so a loop that deletes several items should run from the highest
// index to the lowest.
#define LB_DELETESTRING 0x0182
#define LB_SELITEMRANGEEX 0x0183
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
// For single-selection lists; multiple-selection lists use LB_SETSEL. An index of -1 clears the
// selection, and LBN_SELCHANGE is not sent for a change made this way.
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
// No buffer size is passed. Ask LB_GETTEXTLEN first and provide room for the NUL as well.
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_DIR 0x018D
#define LB_GETTOPINDEX 0x018E
// Matches the beginning of an item, ignoring case. The search starts after the given index and
// wraps around; -1 searches from the top. LB_FINDSTRINGEXACT needs the whole text to match.
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTABSTOPS 0x0192
#define LB_GETHORIZONTALEXTENT 0x0193
#define LB_SETHORIZONTALEXTENT 0x0194
#define LB_SETCOLUMNWIDTH 0x0195
#define LB_ADDFILE 0x0196
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
// An item whose data is -1 cannot be told from LB_ERR by the result alone.
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SELITEMRANGE 0x019B
#define LB_SETANCHORINDEX 0x019C
#define LB_GETANCHORINDEX 0x019D
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_SETLOCALE 0x01A5
#define LB_GETLOCALE 0x01A6
#define LB_SETCOUNT 0x01A7
#define LB_INITSTORAGE 0x01A8
#define LB_ITEMFROMPOINT 0x01A9

// Index 0 has the same value as LB_OKAY, so check results for being negative, not for being zero.
#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

// A code taken from the high word of wParam has 16 bits, so -2 appears as 0xFFFE (65534). Cast it
// to short before comparing, as for CBN_ERRSPACE.
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// ---------------------------------------------------------------------------------------------
// Combo boxes.
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
// The three kinds are numbers in the low two bits, and this one equals CBS_SIMPLE | CBS_DROPDOWN.
// Compare style & 3 with the kind; testing CBS_DROPDOWN alone also matches a drop-down list.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_OWNERDRAWVARIABLE 0x0020L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_OEMCONVERT 0x0080L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L
#define CBS_UPPERCASE 0x2000L
#define CBS_LOWERCASE 0x4000L

#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
// Combo messages are not the list box messages at a fixed distance: LB_ADDSTRING - CB_ADDSTRING is
// 0x3D, but LB_GETCURSEL - CB_GETCURSEL is 0x41. Translate them one by one.
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_DIR 0x0145
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
// CBN_SELCHANGE is not sent for this, so code that depends on the new selection must be called
// separately. An index of -1 clears the selection.
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
// A wParam of -1 sets the height of the selection field, not that of a list item.
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_SETEXTENDEDUI 0x0155
#define CB_GETEXTENDEDUI 0x0156
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_SETLOCALE 0x0159
#define CB_GETLOCALE 0x015A
#define CB_GETTOPINDEX 0x015B
#define CB_SETTOPINDEX 0x015C
#define CB_GETHORIZONTALEXTENT 0x015D
#define CB_SETHORIZONTALEXTENT 0x015E
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160
#define CB_INITSTORAGE 0x0161

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

// This is -1, while the message result CB_ERRSPACE and the list box's LBN_ERRSPACE are -2.
#define CBN_ERRSPACE (-1)
// Sent before the edit part shows the new choice, so read it with CB_GETCURSEL and CB_GETLBTEXT,
// not from the combo box's window text.
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
// Numbers overlap between control kinds: 3 is CBN_SETFOCUS here but LBN_SELCANCEL for a list box.
// Identify the control before looking at the code.
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// ---------------------------------------------------------------------------------------------
// Scroll bars: the control and the scroll bars of a window.
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
// The alignment bits are shared by both directions: 0x0002 means top for a horizontal bar and left
// for one with SBS_VERT.
#define SBS_TOPALIGN 0x0002L
#define SBS_LEFTALIGN 0x0002L
#define SBS_BOTTOMALIGN 0x0004L
#define SBS_RIGHTALIGN 0x0004L
#define SBS_SIZEBOXTOPLEFTALIGN 0x0002L
#define SBS_SIZEBOXBOTTOMRIGHTALIGN 0x0004L
#define SBS_SIZEBOX 0x0008L
#define SBS_SIZEGRIP 0x0010L

#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
// The bar selectors are numbers, not bits: SB_HORZ is 0, so SB_HORZ | SB_VERT gives only SB_VERT.
#define SB_BOTH 3

#define SB_LINEUP 0
// Horizontal and vertical requests share their values; the message, WM_HSCROLL or WM_VSCROLL,
// tells which is meant.
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
// The thumb position sent with this and SB_THUMBPOSITION is the 16-bit high word of wParam. For
// larger ranges read nTrackPos through GetScrollInfo with SIF_TRACKPOS.
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

#define ESB_ENABLE_BOTH 0x0000
// The OR of the two arrow bits. Left and up share 0x0001, right and down share 0x0002, so one mask
// serves both directions.
#define ESB_DISABLE_BOTH 0x0003
#define ESB_DISABLE_LEFT 0x0001
#define ESB_DISABLE_RIGHT 0x0002
#define ESB_DISABLE_UP 0x0001
#define ESB_DISABLE_DOWN 0x0002
#define ESB_DISABLE_LTUP ESB_DISABLE_LEFT
#define ESB_DISABLE_RTDN ESB_DISABLE_RIGHT

#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
// 0x1 + 0x2 + 0x4 + 0x10 = 0x17. SIF_DISABLENOSCROLL is not part of it and must be added when a
// bar should stay visible with nothing to scroll.
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

typedef struct tagSCROLLINFO {
  // Set to sizeof(SCROLLINFO) before either call; fMask then says which of the other fields are
  // used.
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  // Only read back; setting scroll information does not use it.
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

// bar is SB_CTL for a scroll bar control (the calls become SBM_ messages to it) or SB_HORZ /
// SB_VERT for a window's own bars (range 0..100 until set). Positions are kept within
// min..max - max(page - 1, 0). A window bar whose range or page leaves nothing to scroll is
// hidden (WS_HSCROLL / WS_VSCROLL cleared) unless SIF_DISABLENOSCROLL is given, and shown again
// when there is something to scroll. A bar never moves on a click: its owner gets
// WM_HSCROLL / WM_VSCROLL and sets the position itself.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);  // returns the previous position
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos);
// Scroll the contents by this result and not by the nPos asked for: with range 0..99 and page 10,
// a request for 95 returns 90.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);  // returns the new position
// SIF_TRACKPOS reads the thumb's position while it is dragged (through SB_THUMBPOSITION).
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// FALSE when the arrows were already in that state.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// ---------------------------------------------------------------------------------------------
// Common controls.
typedef struct tagINITCOMMONCONTROLSEX {
  // Must be sizeof(INITCOMMONCONTROLSEX), or InitCommonControlsEx returns FALSE.
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
// The OR of the eight bits above, 0x01 to 0x80.
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_INTERNET_CLASSES 0x00000800
#define ICC_PAGESCROLLER_CLASS 0x00001000
#define ICC_NATIVEFNTCTL_CLASS 0x00002000
#define ICC_STANDARD_CLASSES 0x00004000
#define ICC_LINK_CLASS 0x00008000

// The common control classes are always registered; these only check their argument.
void InitCommonControls();
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc);  // FALSE for a null or wrongly sized struct

// ---------------------------------------------------------------------------------------------
// Tab control.
#define TCS_SCROLLOPPOSITE 0x0001
#define TCS_BOTTOM 0x0002
// The same bit as TCS_BOTTOM; TCS_VERTICAL decides which side is meant.
#define TCS_RIGHT 0x0002
#define TCS_MULTISELECT 0x0004
#define TCS_FLATBUTTONS 0x0008
#define TCS_FORCEICONLEFT 0x0010
#define TCS_FORCELABELLEFT 0x0020
#define TCS_HOTTRACK 0x0040
#define TCS_VERTICAL 0x0080
// The zero styles are defaults and cannot be found with &. Tabs are meant when TCS_BUTTONS is
// absent, a single line when TCS_MULTILINE is absent.
#define TCS_TABS 0x0000
#define TCS_BUTTONS 0x0100
#define TCS_SINGLELINE 0x0000
#define TCS_MULTILINE 0x0200
#define TCS_RIGHTJUSTIFY 0x0000
#define TCS_FIXEDWIDTH 0x0400
#define TCS_RAGGEDRIGHT 0x0800
#define TCS_FOCUSONBUTTONDOWN 0x1000
#define TCS_OWNERDRAWFIXED 0x2000
#define TCS_TOOLTIPS 0x4000
#define TCS_FOCUSNEVER 0x8000

#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEMA (TCM_FIRST + 5)
#define TCM_SETITEMA (TCM_FIRST + 6)
#define TCM_INSERTITEMA (TCM_FIRST + 7)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
// Does not send TCN_SELCHANGING or TCN_SELCHANGE, so the caller must switch the visible page
// itself.
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_SETITEMEXTRA (TCM_FIRST + 14)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_GETITEM TCM_GETITEMA
#define TCM_SETITEM TCM_SETITEMA
#define TCM_INSERTITEM TCM_INSERTITEMA

#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010

typedef struct tagTCITEMA {
  // TCIF_ bits naming the fields that are valid on a set or wanted on a get; fields without their
  // bit are ignored.
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  // Size of the pszText buffer when an item is read; not used when one is set.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMA, *LPTCITEMA;
typedef TCITEMA TCITEM;
typedef TCITEMA TC_ITEMA;
typedef TCITEMA TC_ITEM;

typedef struct tagTCHITTESTINFO {
  POINT pt;
  UINT flags;
} TCHITTESTINFO, *LPTCHITTESTINFO;
#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

#define TCN_FIRST (0U - 550U)
#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Sent before the selection moves; a nonzero answer keeps the current tab. TCN_SELCHANGE follows
// once the new tab is selected.
#define TCN_SELCHANGING (TCN_FIRST - 2)

// ---------------------------------------------------------------------------------------------
// List view.
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
// The four views are numbers in two bits, and LVS_LIST (3) is LVS_REPORT | LVS_SMALLICON. Mask
// before comparing.
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDRAWFIXED 0x0400
#define LVS_ALIGNLEFT 0x0800
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000
#define LVS_ALIGNTOP 0x0000

// These are not window styles: they are set with LVM_SETEXTENDEDLISTVIEWSTYLE after creation, not
// passed to CreateWindowEx.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_SUBITEMIMAGES 0x00000002
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_TRACKSELECT 0x00000008
#define LVS_EX_HEADERDRAGDROP 0x00000010
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVS_EX_ONECLICKACTIVATE 0x00000040
#define LVS_EX_TWOCLICKACTIVATE 0x00000080
#define LVS_EX_DOUBLEBUFFER 0x00010000

#define LVM_FIRST 0x1000
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_UPDATE (LVM_FIRST + 42)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
// wParam is a mask of the bits to change, and zero means that the new value replaces the whole
// set.
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_GETITEM LVM_GETITEMA
#define LVM_SETITEM LVM_SETITEMA
#define LVM_INSERTITEM LVM_INSERTITEMA
#define LVM_GETCOLUMN LVM_GETCOLUMNA
#define LVM_SETCOLUMN LVM_SETCOLUMNA
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNA
#define LVM_GETITEMTEXT LVM_GETITEMTEXTA
#define LVM_SETITEMTEXT LVM_SETITEMTEXTA

#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCF_IMAGE 0x0010
#define LVCF_ORDER 0x0020

#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVCFMT_JUSTIFYMASK 0x0003

typedef struct tagLVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
} LVCOLUMNA, *LPLVCOLUMNA;
typedef LVCOLUMNA LVCOLUMN;
typedef LVCOLUMNA LV_COLUMN;

#define LVSCW_AUTOSIZE (-1)
// Fits the header text as well as the items; on the last column it fills the remaining width.
#define LVSCW_AUTOSIZE_USEHEADER (-2)

#define LVIF_TEXT 0x00000001
#define LVIF_IMAGE 0x00000002
#define LVIF_PARAM 0x00000004
#define LVIF_STATE 0x00000008
#define LVIF_INDENT 0x00000010
#define LVIF_NORECOMPUTE 0x00000800
#define LVIF_DI_SETITEM 0x00001000

#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
#define LVIS_OVERLAYMASK 0x0F00
// Bits 12 to 15 hold a one-based state image index, so index 2 is stored as 0x2000. With
// LVS_EX_CHECKBOXES, 1 is unchecked and 2 is checked.
#define LVIS_STATEIMAGEMASK 0xF000

// A marker, not an address: the text is requested through LVN_GETDISPINFO when needed. Code that
// receives pszText must compare it with this value before reading through it.
#define LPSTR_TEXTCALLBACKA ((LPSTR)-1L)
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKA
#define I_IMAGECALLBACK (-1)

typedef struct tagLVITEMA {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  // Only the state bits set here are changed or returned. To clear the selection, set
  // LVIS_SELECTED here and leave it out of state.
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
  int iGroupId;
  UINT cColumns;
  UINT* puColumns;
  int* piColFmt;
  int iGroup;
} LVITEMA, *LPLVITEMA;
typedef LVITEMA LVITEM;
typedef LVITEMA LV_ITEM;

#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVNI_CUT 0x0004
#define LVNI_DROPHILITED 0x0008
#define LVNI_ABOVE 0x0100
#define LVNI_BELOW 0x0200
#define LVNI_TOLEFT 0x0400
#define LVNI_TORIGHT 0x0800

// The part wanted by LVM_GETITEMRECT, passed in the left field of the rectangle that also receives
// the answer.
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

typedef struct tagLVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
  int iGroup;
} LVHITTESTINFO, *LPLVHITTESTINFO;
#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
// 0x2 + 0x4 + 0x8 = 0x000E. LVHT_ABOVE is also 0x0008, so a point above the list matches this
// mask; check that iItem is not -1 as well.
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
#define LVHT_ABOVE 0x0008
#define LVHT_BELOW 0x0010
#define LVHT_TORIGHT 0x0020
#define LVHT_TOLEFT 0x0040

#define LVN_FIRST (0U - 100U)
// Sent before a change, and a TRUE answer prevents it; LVN_ITEMCHANGED reports a change already
// made.
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_GETDISPINFOA (LVN_FIRST - 50)
#define LVN_SETDISPINFOA (LVN_FIRST - 51)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_GETDISPINFO LVN_GETDISPINFOA
#define LVN_SETDISPINFO LVN_SETDISPINFOA

typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  // One selection change can send several notifications. An item has just become selected when
  // LVIS_SELECTED is set here and clear in uOldState.
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW, NM_LISTVIEW;

// The fields up to lParam repeat NMLISTVIEW in the same order, with uKeyFlags added at the end.
// Keep the two in step so that code can read the common part through either type.
typedef struct tagNMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;

typedef struct tagLVDISPINFOA {
  NMHDR hdr;
  // For LVN_GETDISPINFO, item.mask says what is wanted and the handler fills those fields in.
  LVITEMA item;
} NMLVDISPINFOA, *LPNMLVDISPINFOA, LV_DISPINFOA;
typedef NMLVDISPINFOA NMLVDISPINFO;
typedef NMLVDISPINFOA LV_DISPINFO;

typedef struct tagLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMLVKEYDOWN, *LPNMLVKEYDOWN;

// ---------------------------------------------------------------------------------------------
// The message wrappers of the common controls, as functions.
inline int TabCtrl_GetItemCount(HWND h) { return (int)SendMessageA(h, TCM_GETITEMCOUNT, 0, 0); }
inline int TabCtrl_InsertItem(HWND h, int i, const TCITEMA* item) { return (int)SendMessageA(h, TCM_INSERTITEMA, (WPARAM)i, (LPARAM)item); }
inline BOOL TabCtrl_GetItem(HWND h, int i, TCITEMA* item) { return (BOOL)SendMessageA(h, TCM_GETITEMA, (WPARAM)i, (LPARAM)item); }
inline BOOL TabCtrl_DeleteItem(HWND h, int i) { return (BOOL)SendMessageA(h, TCM_DELETEITEM, (WPARAM)i, 0); }
inline BOOL TabCtrl_DeleteAllItems(HWND h) { return (BOOL)SendMessageA(h, TCM_DELETEALLITEMS, 0, 0); }
inline int TabCtrl_GetCurSel(HWND h) { return (int)SendMessageA(h, TCM_GETCURSEL, 0, 0); }
// Returns the index selected before, or -1 if there was none.
inline int TabCtrl_SetCurSel(HWND h, int i) { return (int)SendMessageA(h, TCM_SETCURSEL, (WPARAM)i, 0); }
inline BOOL TabCtrl_GetItemRect(HWND h, int i, RECT* r) { return (BOOL)SendMessageA(h, TCM_GETITEMRECT, (WPARAM)i, (LPARAM)r); }
// Changes r in place: with larger TRUE from a display area to the window rectangle that surrounds
// it, with FALSE from a window rectangle to the display area.
inline void TabCtrl_AdjustRect(HWND h, BOOL larger, RECT* r) { SendMessageA(h, TCM_ADJUSTRECT, (WPARAM)larger, (LPARAM)r); }

inline int ListView_GetItemCount(HWND h) { return (int)SendMessageA(h, LVM_GETITEMCOUNT, 0, 0); }
inline int ListView_InsertColumn(HWND h, int i, const LVCOLUMNA* col) { return (int)SendMessageA(h, LVM_INSERTCOLUMNA, (WPARAM)i, (LPARAM)col); }
// The position travels in item->iItem, so wParam is zero. The result is the index actually used,
// which can differ in a sorted list; use it for later calls on the item.
inline int ListView_InsertItem(HWND h, const LVITEMA* item) { return (int)SendMessageA(h, LVM_INSERTITEMA, 0, (LPARAM)item); }
inline BOOL ListView_DeleteItem(HWND h, int i) { return (BOOL)SendMessageA(h, LVM_DELETEITEM, (WPARAM)i, 0); }
inline BOOL ListView_DeleteAllItems(HWND h) { return (BOOL)SendMessageA(h, LVM_DELETEALLITEMS, 0, 0); }
// The search excludes start, so begin with -1 and pass each result back until -1 returns. With
// LVNI_SELECTED this visits the selected items.
inline int ListView_GetNextItem(HWND h, int start, UINT flags) { return (int)SendMessageA(h, LVM_GETNEXTITEM, (WPARAM)start, (LPARAM)flags); }
inline BOOL ListView_EnsureVisible(HWND h, int i, BOOL partialOk) { return (BOOL)SendMessageA(h, LVM_ENSUREVISIBLE, (WPARAM)i, (LPARAM)partialOk); }
// MAKELPARAM keeps the low 16 bits of cx: LVSCW_AUTOSIZE (-1) is sent as 0x0000FFFF, so the
// receiver has to read the low word as signed.
inline BOOL ListView_SetColumnWidth(HWND h, int col, int cx) { return (BOOL)SendMessageA(h, LVM_SETCOLUMNWIDTH, (WPARAM)col, MAKELPARAM(cx, 0)); }
inline int ListView_GetColumnWidth(HWND h, int col) { return (int)SendMessageA(h, LVM_GETCOLUMNWIDTH, (WPARAM)col, 0); }
// The zero wParam makes style replace every extended style. To add one, OR it with the result of
// ListView_GetExtendedListViewStyle first.
inline DWORD ListView_SetExtendedListViewStyle(HWND h, DWORD style) { return (DWORD)SendMessageA(h, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)style); }
inline DWORD ListView_GetExtendedListViewStyle(HWND h) { return (DWORD)SendMessageA(h, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0); }
inline UINT ListView_GetItemState(HWND h, int i, UINT mask) { return (UINT)SendMessageA(h, LVM_GETITEMSTATE, (WPARAM)i, (LPARAM)mask); }
inline UINT ListView_GetSelectedCount(HWND h) { return (UINT)SendMessageA(h, LVM_GETSELECTEDCOUNT, 0, 0); }
inline void ListView_SetItemState(HWND h, int i, UINT state, UINT mask) {
  // Zeroed so that no field holds stray data. The message takes the item from wParam and uses only
  // state and stateMask, so item.mask stays 0; an index of -1 applies the change to all items.
  LVITEMA item = {};
  item.state = state;
  item.stateMask = mask;
  SendMessageA(h, LVM_SETITEMSTATE, (WPARAM)i, (LPARAM)&item);
}
inline void ListView_SetItemText(HWND h, int i, int sub, LPSTR text) {
  LVITEMA item = {};
  // The row goes in wParam and only the column in the structure; column 0 is the item's own label.
  item.iSubItem = sub;
  item.pszText = text;
  SendMessageA(h, LVM_SETITEMTEXTA, (WPARAM)i, (LPARAM)&item);
}
inline void ListView_GetItemText(HWND h, int i, int sub, LPSTR text, int size) {
  LVITEMA item = {};
  item.iSubItem = sub;
  item.pszText = text;
  // Counts the terminating NUL, so at most size - 1 characters of text fit.
  item.cchTextMax = size;
  SendMessageA(h, LVM_GETITEMTEXTA, (WPARAM)i, (LPARAM)&item);
}
inline BOOL ListView_GetItemRect(HWND h, int i, RECT* r, int code) {
  // left carries the LVIR_ code in and the rectangle's edge out, so whatever the caller had there
  // is lost. A null r skips only this store; the message is still sent with a zero lParam.
  if (r) r->left = code;
  return (BOOL)SendMessageA(h, LVM_GETITEMRECT, (WPARAM)i, (LPARAM)r);
}
