#pragma once

namespace vorn::os::impl {

/// A visitor for `std::visit`, made of one lambda per alternative.
template <typename... Lambdas>
struct Overloaded : Lambdas... {
    using Lambdas::operator()...;
};

template <typename... Lambdas>
Overloaded(Lambdas...) -> Overloaded<Lambdas...>;

} // namespace vorn::os::impl
