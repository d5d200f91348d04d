// The marker files by which Quorvix tells its install forms apart: an
// unpacked program folder carries "quorvix.folder" (beside the executable or
// in its "_internal" sub-folder), the unpacked content of a single-file
// bundle carries "quorvix.bundle". A build tree carries neither.
#pragma once

#include "platform/install_form.h"

inline platform::InstallMarkers quorvixInstallMarkers() {
    return {"quorvix.folder", "quorvix.bundle", "_internal"};
}
