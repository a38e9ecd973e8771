#include "shell/gtk/system_fonts.hpp"

namespace cxa::shell {

void name_system_cjk_faces(WebKitUserContentManager* manager) {
  constexpr const char* kFaces =
      ":root { --system-cjk-faces: 'Noto Sans CJK SC', 'Source Han Sans SC', "
      "'WenQuanYi Micro Hei', sans-serif; }";
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      kFaces, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(manager, sheet);
  webkit_user_style_sheet_unref(sheet);
}

}  // namespace cxa::shell
