#pragma once

#include <memory>
#include <optional>
#include <utility>

// An optional whose value lives on the heap: one pointer wide whatever `T` is. For a member of
// objects that come in hundreds of thousands and rarely hold the value. Copies copy the value.
template <typename T>
class BoxedOptional {
public:
    BoxedOptional() = default;
    BoxedOptional(std::nullopt_t) {}
    BoxedOptional(T value) : _value(std::make_unique<T>(std::move(value))) {}
    BoxedOptional(std::optional<T> value)
    {
        if (value)
            _value = std::make_unique<T>(std::move(*value));
    }
    BoxedOptional(const BoxedOptional &other)
        : _value(other._value ? std::make_unique<T>(*other._value) : nullptr)
    {
    }
    BoxedOptional(BoxedOptional &&) noexcept = default;
    BoxedOptional &operator=(const BoxedOptional &other)
    {
        if (this != &other)
            *this = BoxedOptional(other);
        return *this;
    }
    BoxedOptional &operator=(BoxedOptional &&) noexcept = default;

    bool has_value() const { return bool(_value); }
    explicit operator bool() const { return has_value(); }
    void reset() { _value.reset(); }

    T &operator*() { return *_value; }
    const T &operator*() const { return *_value; }
    T *operator->() { return _value.get(); }
    const T *operator->() const { return _value.get(); }

private:
    std::unique_ptr<T> _value;
};
