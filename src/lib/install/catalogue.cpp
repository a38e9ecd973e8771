#include "install/catalogue.hpp"

namespace cxa::install {

void to_json(Json& out, const InstallPackage& value) {
  out = Json{{"id", value.id},
             {"name", value.name},
             {"description", value.description},
             {"category", value.category},
             {"required", value.required},
             {"selectedByDefault", value.selected_by_default},
             {"url", value.url},
             {"fileName", value.file_name},
             {"sourceHost", value.source_host},
             {"installed", value.installed},
             {"installHint", value.install_hint}};
}

Result<std::vector<InstallPackage>> install_packages(const Context& /*ctx*/) {
  return fail(AppError::user("not_implemented", "功能尚未完成。"));
}

Result<void> validate_file_name(std::string_view /*name*/) {
  return fail(AppError::user("not_implemented", "功能尚未完成。"));
}

}  // namespace cxa::install
