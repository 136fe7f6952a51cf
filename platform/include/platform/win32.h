// The platform interface the program is written against: our own stand-in for the Windows
// interfaces it calls, with their names, signatures and documented behaviour.
#pragma once

#include "platform/win_types.h"
#include "platform/win_user.h"
#include "platform/win_gdi.h"
#include "platform/win_controls.h"
#include "platform/win_dialog.h"
#include "platform/win_commdlg.h"
#include "platform/win_kernel.h"
#include "platform/win_mmio.h"
#include "platform/win_shell.h"
#include "platform/win_audio.h"
