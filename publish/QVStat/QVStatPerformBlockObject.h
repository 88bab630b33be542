// A call waiting to run: the statistics library hands one to the main loop or to a new thread so
// that a block runs later or elsewhere, and the object lives until the block has run.
#pragma once

#include <functional>
#include <memory>

namespace tidora {

class QVStatPerformBlockObject : public std::enable_shared_from_this<QVStatPerformBlockObject> {
 public:
  // Keeps `block` and `delay` (seconds). The object must be owned by a shared_ptr before
  // executingFunc is called.
  static std::shared_ptr<QVStatPerformBlockObject> create(std::function<void()> block,
                                                          double delay);

  QVStatPerformBlockObject(const QVStatPerformBlockObject&) = delete;
  QVStatPerformBlockObject& operator=(const QVStatPerformBlockObject&) = delete;

  // A delay of 0 or less runs the block at once on the calling thread; a positive delay hands it
  // to the main loop to run that many seconds from now, keeping this object alive until then.
  void executingFunc();

  double delay() const { return delay_; }

 private:
  QVStatPerformBlockObject(std::function<void()> block, double delay)
      : block_(std::move(block)), delay_(delay) {}

  void executeFunction();

  const std::function<void()> block_;
  const double delay_;
};

}  // namespace tidora
