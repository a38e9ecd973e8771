/*
 * Describes a command table and the backend's events as one JSON document. Commands and events
 * write their named types into one shared ShapeBook, so a type used in several places is listed
 * under one name. A fault gives an error instead of a partial document.
 */
#include "app/contract.hpp"

#include <string>

#include "core/json_shape.hpp"
#include "install/progress.hpp"
#include "providercheck/connection_test.hpp"

namespace cxa::app {
namespace {

struct EventContract {
  std::string_view name;
  // Returns the payload's shape and records the named types it uses in the book.
  Json (*payload)(ShapeBook&);
};

// Every event the backend sends the page.
constexpr EventContract kEvents[] = {
    {install::kDownloadProgressEvent, &shape_of<install::DownloadProgress>},
    {providercheck::kConnectionProgressEvent, &shape_of<providercheck::ConnectionProgress>},
};

AppError contract_fault(std::string message) {
  return AppError::user("contract_invalid", std::move(message));
}

}  // namespace

Result<Json> describe_contract(const std::vector<Command>& commands) {
  ShapeBook book;
  Json listed = Json::array();
  for (const Command& command : commands) {
    if (!command.contract) {
      return fail(contract_fault("command " + std::string(command.name) + " states no contract"));
    }
    // Not const, because its args and result are moved out below.
    Json entry = command.contract(book);
    listed.push_back(Json{
        {"name", command.name},
        {"placement", command.placement == Placement::main_thread ? "main" : "pool"},
        {"args", std::move(entry["args"])},
        {"result", std::move(entry["result"])},
    });
  }
  Json events = Json::array();
  for (const EventContract& event : kEvents) {
    events.push_back(Json{{"name", event.name}, {"payload", event.payload(book)}});
  }
  // Checked after both loops, since an event payload can also bring in a clashing type; only the
  // first clash is named.
  if (!book.conflicts().empty()) {
    return fail(contract_fault("two types share the name " + book.conflicts().front()));
  }
  return Json{
      {"commands", std::move(listed)}, {"events", std::move(events)}, {"types", book.types()}};
}

}  // namespace cxa::app
