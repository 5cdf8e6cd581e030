// Building a start on many nodes (a random DAG and its largest chain graph)
// takes from seconds to minutes, most of it inside single validity tests
// and closures. Their long loops ask, through build_checkpoint(), whether
// the build may go on, so that a signal or a time limit stops it within a
// fraction of a second. Outside a stop_scope the question costs one test
// of a thread-local pointer.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>

// Thrown by build_checkpoint() when the scope's `go_on` answers false: the
// graph half built is no start and is dropped as the stack unwinds.
struct build_stopped : std::runtime_error {
  build_stopped() : std::runtime_error("the build of a start was stopped") {}
};

namespace build_stop_detail {
// The innermost scope's question on this thread, null outside any.
inline thread_local const std::function<bool()>* go_on = nullptr;
}  // namespace build_stop_detail

// While it lives, build_checkpoint() on this thread asks `go_on`. The loops
// ask once per row, component or search, each far longer than the question.
class stop_scope {
 public:
  explicit stop_scope(const std::function<bool()>& go_on) : outer_(build_stop_detail::go_on) {
    build_stop_detail::go_on = &go_on;
  }
  ~stop_scope() { build_stop_detail::go_on = outer_; }
  stop_scope(const stop_scope&) = delete;
  stop_scope& operator=(const stop_scope&) = delete;
  stop_scope(stop_scope&&) = delete;
  stop_scope& operator=(stop_scope&&) = delete;

 private:
  const std::function<bool()>* outer_;
};

// Throws build_stopped when the innermost stop_scope's `go_on` answers
// false; does nothing without a scope.
inline void build_checkpoint() {
  const std::function<bool()>* f = build_stop_detail::go_on;
  if (f != nullptr && !(*f)()) throw build_stopped();
}

// build(), or none when `go_on` answered false on the way.
template <class F>
auto unless_stopped(const std::function<bool()>& go_on, F&& build)
    -> std::optional<decltype(build())> {
  const stop_scope scope(go_on);
  try {
    return build();
  } catch (const build_stopped&) {
    return std::nullopt;
  }
}
