// Fills the context's VorDemSchreiben seam for the time of one evaluation.
#pragma once

#include <functional>
#include <utility>

#include "takeover/Kontext.h"

namespace hw {

class TVorDemSchreiben {
 public:
  // `melden` runs when the evaluation is about to write for the first time; it must not throw.
  TVorDemSchreiben(TKontext& k, std::function<void()> melden) : k_(k) {
    k_.VorDemSchreiben = std::move(melden);
  }
  ~TVorDemSchreiben() { k_.VorDemSchreiben = nullptr; }
  TVorDemSchreiben(const TVorDemSchreiben&) = delete;
  TVorDemSchreiben& operator=(const TVorDemSchreiben&) = delete;

 private:
  TKontext& k_;
};

}  // namespace hw
