// What a step that can fail gives back: its value, or why it failed. The one
// result type of the tree outside the header readers, whose status and
// refusal say where in a file's bytes the reading stopped. A caller that
// tells failures apart gives a `K`, an enum whose zero value is no failure's:
// a success reports it as its kind.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace fennix {

// The kind of failures that nobody tells apart.
enum class NoKind { kNone };

template <class K = NoKind>
struct Failure {
    explicit Failure(std::string why) : message(std::move(why)) {
        static_assert(std::is_same_v<K, NoKind>, "a failure that callers tell apart has a kind");
    }
    Failure(K which, std::string why) : kind(which), message(std::move(why)) {}

    K kind{};
    std::string message;  // for the user, as the caller shows it
};

// What a Result<T, K> takes as its value: what converts to T, other than
// another Result or a Failure.
template <class U, class T, class Self, class Fail>
concept ValueFor = std::is_convertible_v<U&&, T> && !std::is_same_v<std::remove_cvref_t<U>, Self> &&
                   !std::is_same_v<std::remove_cvref_t<U>, Fail>;

template <class T, class K = NoKind>
class [[nodiscard]] Result {
public:
    template <ValueFor<T, Result, Failure<K>> U = T>
    Result(U&& value) : m_state(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(Failure<K> failure) : m_state(std::in_place_index<1>, std::move(failure)) {}
    Result(K kind, std::string message)
        : m_state(std::in_place_index<1>, Failure<K>(kind, std::move(message))) {}

    explicit operator bool() const { return m_state.index() == 0; }

    T& operator*() { return std::get<0>(m_state); }
    const T& operator*() const { return std::get<0>(m_state); }
    T* operator->() { return &std::get<0>(m_state); }
    const T* operator->() const { return &std::get<0>(m_state); }

    const Failure<K>& Error() const { return std::get<1>(m_state); }
    K Kind() const { return *this ? K{} : Error().kind; }
    // "" on a success.
    const std::string& Message() const { return *this ? Empty() : Error().message; }

private:
    static const std::string& Empty() {
        static const std::string empty;
        return empty;
    }

    std::variant<T, Failure<K>> m_state;
};

template <class K>
class [[nodiscard]] Result<void, K> {
public:
    Result() = default;
    Result(Failure<K> failure) : m_failure(std::move(failure)), m_failed(true) {}
    Result(K kind, std::string message) : Result(Failure<K>(kind, std::move(message))) {}

    explicit operator bool() const { return !m_failed; }

    const Failure<K>& Error() const { return m_failure; }
    K Kind() const { return m_failure.kind; }
    const std::string& Message() const { return m_failure.message; }

private:
    Failure<K> m_failure{K{}, {}};
    bool m_failed = false;
};

}  // namespace fennix
