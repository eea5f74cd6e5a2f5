// Little-endian integers built from bytes (ule16, sle16, ule32, sle32),
// the building blocks of every record layout.
// Formats layer: uses the standard library only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kvtocvl {

// An integer stored little-endian in bytes: alignment 1, size exactly that of
// the integer, on any host. Records built from these match the file formats
// byte for byte.
template <typename T>
class LittleEndian {
    static_assert(std::is_integral_v<T>);
    using Unsigned = std::make_unsigned_t<T>;

  public:
    constexpr LittleEndian() = default;
    constexpr LittleEndian(T value) { set(value); }  // NOLINT: converts like the integer

    constexpr operator T() const { return get(); }  // NOLINT
    constexpr LittleEndian& operator=(T value) {
        set(value);
        return *this;
    }

    constexpr T get() const {
        Unsigned value = 0;
        for (std::size_t i = sizeof(T); i-- > 0;) {
            value = static_cast<Unsigned>((value << 8) | bytes_[i]);
        }
        return static_cast<T>(value);
    }

    constexpr void set(T value) {
        auto bits = static_cast<Unsigned>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bytes_[i] = static_cast<std::uint8_t>(bits & 0xFFu);
            bits = static_cast<Unsigned>(bits >> 4 >> 4);
        }
    }

  private:
    std::uint8_t bytes_[sizeof(T)] = {};
};

using ule16 = LittleEndian<std::uint16_t>;
using sle16 = LittleEndian<std::int16_t>;
using ule32 = LittleEndian<std::uint32_t>;
using sle32 = LittleEndian<std::int32_t>;
using u8 = std::uint8_t;
using s8 = std::int8_t;

static_assert(sizeof(ule16) == 2 && alignof(ule16) == 1);
static_assert(sizeof(ule32) == 4 && alignof(ule32) == 1);
static_assert(std::is_trivially_copyable_v<ule32>);

}  // namespace kvtocvl
