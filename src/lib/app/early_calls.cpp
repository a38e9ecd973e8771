#include "app/early_calls.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cxa::app {

struct EarlyCalls::State {
  struct Slot {
    std::string name;
    std::optional<Answer> answer;  // in, and not yet handed out
    Responder waiting;             // the page's call, taken before the answer came
    bool taken = false;
  };

  std::mutex mutex;
  std::vector<Slot> slots;  // fixed in size once the calls are started
  std::chrono::steady_clock::time_point expires;
  bool expired = false;

  // An early call's answer: to the page's call if it is waiting, else kept.
  void arrive(std::size_t index, Answer answer) {
    Responder deliver;
    {
      const std::scoped_lock lock(mutex);
      Slot& slot = slots[index];
      if (slot.waiting) {
        deliver = std::exchange(slot.waiting, nullptr);
      } else if (!slot.taken && !expired) {
        slot.answer = std::move(answer);
        return;
      } else {
        return;
      }
    }
    deliver(std::move(answer));
  }
};

namespace {

bool no_arguments(const Json& args) { return args.is_null() || (args.is_object() && args.empty()); }

}  // namespace

EarlyCalls::EarlyCalls(const Start& start, std::span<const std::string_view> names,
                       std::chrono::steady_clock::duration keep_for, Clock now)
    : state_(std::make_shared<State>()), now_(std::move(now)) {
  state_->expires = now_() + keep_for;
  state_->slots.reserve(names.size());
  for (const std::string_view name : names)
    state_->slots.push_back({std::string(name), {}, {}, false});
  for (std::size_t index = 0; index < names.size(); ++index) {
    // The answer may come after this object is gone: it holds the state.
    const bool known = start(names[index], Json::object(), [state = state_, index](Answer answer) {
      state->arrive(index, std::move(answer));
    });
    if (!known) {
      const std::scoped_lock lock(state_->mutex);
      state_->slots[index].taken = true;
    }
  }
}

EarlyCalls::~EarlyCalls() = default;

std::vector<std::string> EarlyCalls::names() const {
  // Slot names are fixed once the calls are started.
  std::vector<std::string> names;
  names.reserve(state_->slots.size());
  for (const auto& slot : state_->slots) names.push_back(slot.name);
  return names;
}

bool EarlyCalls::take(std::string_view name, const Json& args, Responder& respond) {
  if (!no_arguments(args)) return false;
  Answer ready;
  {
    const std::scoped_lock lock(state_->mutex);
    if (state_->expired) return false;
    if (now_() >= state_->expires) {
      // Too old to show: drop whatever came in; later answers are dropped too.
      state_->expired = true;
      for (auto& slot : state_->slots) slot.answer.reset();
      return false;
    }
    State::Slot* found = nullptr;
    for (auto& slot : state_->slots) {
      if (slot.name == name && !slot.taken) {
        found = &slot;
        break;
      }
    }
    if (found == nullptr) return false;
    found->taken = true;
    if (!found->answer) {
      found->waiting = std::move(respond);
      return true;
    }
    ready = std::move(*found->answer);
    found->answer.reset();
  }
  const Responder deliver = std::move(respond);
  deliver(std::move(ready));
  return true;
}

}  // namespace cxa::app
