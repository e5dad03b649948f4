// A cell of an object's state that one call at a time may hold. COM objects of the extensions are
// called from one thread at a time; a call that re-enters while the cell is held is a fault, which the
// entry guard turns into E_FAIL and a fault line instead of waiting or tearing the value.
#pragma once

#include <stdexcept>
#include <utility>

namespace tavlin::shell {

class CellInUse : public std::logic_error {
 public:
  CellInUse() : std::logic_error("state cell already in use") {}
};

template <class T>
class SingleOwnerCell {
 public:
  class Held {
   public:
    explicit Held(SingleOwnerCell& cell) : cell_(cell) {
      if (cell_.held_) throw CellInUse();
      cell_.held_ = true;
    }
    ~Held() { cell_.held_ = false; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T& operator*() { return cell_.value_; }
    T* operator->() { return &cell_.value_; }

   private:
    SingleOwnerCell& cell_;
  };

  Held hold() { return Held(*this); }

 private:
  T value_{};
  bool held_ = false;
};

}  // namespace tavlin::shell
