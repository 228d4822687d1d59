#pragma once

#include <memory>
#include <type_traits>
#include <utility>

// A non-owning reference to a callable, for callbacks that are called while the caller's
// frame is alive. Unlike std::function it never allocates: a decoder hands one lambda per
// object read, and a lambda capturing more than two references would otherwise cost a heap
// allocation for every item of a large list.
template <typename Signature> class FunctionRef;

template <typename Result, typename... Args> class FunctionRef<Result(Args...)>
{
    template <typename Callable>
    static constexpr bool accepts
        = !std::is_same_v<Callable, FunctionRef> && std::is_invocable_r_v<Result, const Callable &, Args...>;

public:
    template <typename Callable, typename = std::enable_if_t<accepts<Callable>>>
    // NOLINTNEXTLINE(google-explicit-constructor): passed like a lambda, as std::function is
    FunctionRef(const Callable &callable) noexcept
        : m_object(std::addressof(callable))
        , m_call([](const void *object, Args... args) -> Result {
            return (*static_cast<const Callable *>(object))(std::forward<Args>(args)...);
        })
    { }

    Result operator()(Args... args) const { return m_call(m_object, std::forward<Args>(args)...); }

private:
    const void *m_object;
    Result (*m_call)(const void *, Args...);
};
