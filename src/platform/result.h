// Result<T>: a value, or the reason it could not be had, for every call
// below the steps that can fail; the steps turn it into their int statuses.
// Platform layer: uses the standard library only.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace kvtocvl {

// Why a call failed, in words fit for one line on standard error: what was
// tried on which file, then the system's reason where there is one
// ("cannot write /srv/bbs/CVL/FIDO/AREAS.DAT: No space left on device").
struct Failure {
    std::string reason;
};

inline Failure fail(std::string reason) {
    return Failure{std::move(reason)};
}

// In the spirit of std::expected: holds a T or a Failure; reading the value
// of a failed result (or the reason of a good one) is a programming error.
template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(value()); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    T& value() {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const {
        assert(ok());
        return std::get<0>(state_);
    }
    T value_or(T fallback) const& { return ok() ? std::get<0>(state_) : std::move(fallback); }
    T value_or(T fallback) && {
        return ok() ? std::move(std::get<0>(state_)) : std::move(fallback);
    }

    const std::string& reason() const {
        assert(!ok());
        return std::get<1>(state_).reason;
    }
    // The failure, to pass it on from a call of another result type.
    Failure failure() const {
        assert(!ok());
        return std::get<1>(state_);
    }

  private:
    std::variant<T, Failure> state_;
};

// A call that gives nothing back but may fail.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    const std::string& reason() const {
        assert(!ok());
        return failure_.reason;
    }
    Failure failure() const {
        assert(!ok());
        return failure_;
    }

  private:
    Failure failure_;
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace kvtocvl
