// X11 key symbols to the platform's virtual-key codes.
#include "x11/keys.h"

#include <cstdint>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "platform/code_page.h"
#include "platform/win_user.h"

namespace platform::detail {

// Key symbols and key codes become virtual-key codes and Windows-1252 characters through fixed
// range tests and tables, with no state kept between calls. The presenter's virtualKeysOf asks by
// symbol here first and, when the answer is 0, asks virtualKeyByPlace. ansiCharOf serves
// publishKeyboardLayout, which fills a key's four character levels with it.
UINT virtualKeyFor(unsigned long unshifted, unsigned long shifted, bool numLock) {
  KeySym ks = unshifted;
  // The keypad's digits with Num Lock on are VK_NUMPAD0..9 and VK_DECIMAL; without it, the keys
  // printed beside them.
  if (numLock && shifted >= XK_KP_0 && shifted <= XK_KP_9) return VK_NUMPAD0 + static_cast<UINT>(shifted - XK_KP_0);
  if (numLock && (shifted == XK_KP_Decimal || shifted == XK_KP_Separator)) return VK_DECIMAL;
  // Both cases of a letter give one code, that of the capital: XK_c is 2 past XK_a, so it gives
  // 'A' + 2, which is 'C'.
  if (ks >= XK_a && ks <= XK_z) return 'A' + static_cast<UINT>(ks - XK_a);
  if (ks >= XK_A && ks <= XK_Z) return 'A' + static_cast<UINT>(ks - XK_A);
  if (ks >= XK_0 && ks <= XK_9) return '0' + static_cast<UINT>(ks - XK_0);
  if (ks >= XK_KP_0 && ks <= XK_KP_9) return VK_NUMPAD0 + static_cast<UINT>(ks - XK_KP_0);
  // F13 and above match nothing here or below and give 0.
  if (ks >= XK_F1 && ks <= XK_F12) return VK_F1 + static_cast<UINT>(ks - XK_F1);
  switch (ks) {
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Tab:
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Escape: return VK_ESCAPE;
    case XK_BackSpace: return VK_BACK;
    case XK_space:
    case XK_KP_Space: return VK_SPACE;
    case XK_Delete:
    case XK_KP_Delete: return VK_DELETE;
    case XK_Insert:
    case XK_KP_Insert: return VK_INSERT;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_End:
    case XK_KP_End: return VK_END;
    case XK_Prior:
    case XK_KP_Prior: return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next: return VK_NEXT;
    case XK_Left:
    case XK_KP_Left: return VK_LEFT;
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Right:
    case XK_KP_Right: return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_KP_Begin: return 0x0C;  // VK_CLEAR
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    // virtualKeysOf answers an unshifted AltGr symbol itself, as Ctrl and Alt together, before it
    // would call here.
    case XK_ISO_Level3_Shift: return VK_MENU;
    case XK_Pause: return VK_PAUSE;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_Num_Lock: return 0x90;
    case XK_Scroll_Lock: return 0x91;
    case XK_Print: return 0x2C;
    case XK_Super_L: return 0x5B;
    case XK_Super_R: return 0x5C;
    case XK_Menu: return 0x5D;
    // From here on the unshifted symbol decides, so a punctuation key keeps its code wherever a
    // layout puts it.
    case XK_semicolon: return 0xBA;
    case XK_equal: return 0xBB;
    case XK_comma: return 0xBC;
    case XK_minus: return 0xBD;
    case XK_period: return 0xBE;
    case XK_slash: return 0xBF;
    case XK_grave: return 0xC0;
    case XK_bracketleft: return 0xDB;
    case XK_backslash: return 0xDC;
    case XK_bracketright: return 0xDD;
    case XK_apostrophe: return 0xDE;
    case XK_less: return 0xE2;  // VK_OEM_102
    default: return 0;
  }
}

// Asked only after the symbol gave no code. The German ö matches no symbol above, so its key code
// 47 gives 0xBA; the German minus, at place 61, has already given 0xBD by its symbol and never
// gets the 0xBF of that place.
UINT virtualKeyByPlace(unsigned keycode) {
  switch (keycode) {
    case 20: return 0xBD;  // VK_OEM_MINUS
    case 21: return 0xBB;  // VK_OEM_PLUS
    case 34: return 0xDB;  // VK_OEM_4
    case 35: return 0xDD;  // VK_OEM_6
    case 47: return 0xBA;  // VK_OEM_1
    case 48: return 0xDE;  // VK_OEM_7
    case 49: return 0xC0;  // VK_OEM_3
    case 51: return 0xDC;  // VK_OEM_5
    case 59: return 0xBC;  // VK_OEM_COMMA
    case 60: return 0xBE;  // VK_OEM_PERIOD
    case 61: return 0xBF;  // VK_OEM_2
    case 94: return 0xE2;  // VK_OEM_102
    default: return 0;
  }
}

int ansiCharOf(unsigned long keysym) {
  // Latin-1 symbols equal their character codes, so XK_eacute returns 0xE9 unchanged.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<int>(keysym);
  // Stays 0 for a symbol no branch below knows, such as XK_Return, and the control test then turns
  // it into -1.
  unsigned long u = 0;
  // The low 24 bits are the code point: 0x010020AC gives 0x20AC, the same as XK_EuroSign.
  if ((keysym & 0xFF000000) == 0x01000000)
    u = keysym & 0xFFFFFF;  // a Unicode key symbol
  else if (keysym == XK_EuroSign)
    u = 0x20AC;
  else if (keysym == XK_OE || keysym == XK_oe || keysym == XK_Ydiaeresis)
    u = keysym == XK_OE ? 0x0152 : keysym == XK_oe ? 0x0153 : 0x0178;
  else if (keysym == XK_Scaron || keysym == XK_scaron || keysym == XK_Zcaron || keysym == XK_zcaron)
    u = keysym == XK_Scaron ? 0x0160 : keysym == XK_scaron ? 0x0161 : keysym == XK_Zcaron ? 0x017D : 0x017E;
  // Controls type no character; the five codes the page leaves undefined are no key's either.
  if (u < 0x20 || (u >= 0x7F && u < 0xA0)) return -1;
  // Here u is 0x20 to 0x7E, or 0xA0 and above.
  return ansiOfUnicode(static_cast<uint32_t>(u));
}

}  // namespace platform::detail
