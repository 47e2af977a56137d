#pragma once

#include <string>
#include <utility>
#include <variant>

namespace ledrona {

// An expected failure: a message meant for the caller, never an exception.
struct failure {
    std::string message;
};

inline failure fail(std::string message) { return failure{std::move(message)}; }

// std::expected<T, std::string> stand-in (libstdc++ 12 only has it in C++23).
template <class T>
class [[nodiscard]] result {
public:
    result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    result(failure error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(state_).message; }

private:
    std::variant<T, failure> state_;
};

// For operations that yield nothing on success.
struct done {};
using status = result<done>;
inline status succeeded() { return done{}; }

}  // namespace ledrona
