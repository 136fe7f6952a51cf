// "TAB_MLS_Process": the "Processing" page of the MLS control dialog, a child of its tab control.
// Empty until the post-processing buffers are built. Dialog units; 8-point MS Sans Serif.
#include "platform/resources.h"
#include "platform/win32.h"

namespace {

platform::ResourceRegistrar registrar{[] {
  platform::registerDialogTemplate(
      {"TAB_MLS_Process", "", WS_CHILD | WS_VISIBLE, 0, 2, 14, 188, 450, "MS Sans Serif", 8, {}});
}};

}  // namespace
