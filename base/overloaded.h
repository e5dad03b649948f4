// The usual visitor from a set of lambdas: std::visit(Overloaded{[](A) {...}, [](B) {...}}, v).
#pragma once

namespace tavlin {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace tavlin
