#pragma once

#include <webkit2/webkit2.h>

namespace cxa::shell {

// The page's typeface stack names macOS and Windows faces; on Linux none of
// them holds Chinese glyphs, and WebKit then asks fontconfig for a fallback
// glyph by glyph. A user style sheet names the common Linux Chinese faces
// (as --system-cjk-faces, which the page's stack places before its generic
// family), so the first layout finds them at once.
void name_system_cjk_faces(WebKitUserContentManager* manager);

}  // namespace cxa::shell
