#pragma once
// A run as a step machine. The run is written as plain sequential code (a coroutine) that asks
// for what it needs between its steps: a moment for the window's events, a sleep that an event
// may cut short, or a pause that nothing cuts short. Asking suspends it; whoever drives the run
// (a window's timer, the check's virtual clock, a test) serves the request and resumes it. No
// call ever waits inside the run, so the same run works under any event loop, or none.
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace runstep {

// What a suspended run needs before it can go on.
enum class Need {
    Events, // let the pending events run once, then resume
    Sleep,  // resume after ms, or earlier once an event came (it may have been a stop)
    Pause,  // resume after ms; events wait until then
    Done,   // the run is over
};

struct Wake {
    Need need = Need::Done;
    int ms = 0;
};

class Machine;

namespace detail {
struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct Final {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            std::coroutine_handle<> next = h.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void unhandled_exception() { error = std::current_exception(); }
};

template <class T> struct Promise : PromiseBase {
    std::optional<T> value;
    void return_value(T v) { value = std::move(v); }
};

template <> struct Promise<void> : PromiseBase {
    void return_void() {}
};
} // namespace detail

// One piece of a run: a step, a wait, the run itself. It starts when it is awaited (or given to
// a Machine) and hands its result to the piece that awaited it.
template <class T = void> class [[nodiscard]] Task {
public:
    struct promise_type : detail::Promise<T> {
        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
    };

    Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (h_)
                h_.destroy();
            h_ = std::exchange(other.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    // A task dropped while suspended takes the pieces it awaits with it.
    ~Task() {
        if (h_)
            h_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        h_.promise().continuation = awaiting;
        return h_;
    }
    T await_resume() {
        if (h_.promise().error)
            std::rethrow_exception(h_.promise().error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*h_.promise().value);
    }

private:
    friend class Machine;
    explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
    std::coroutine_handle<promise_type> h_;
};

// Drives one run: holds it, knows what it waits for, and resumes it.
//
//     machine.begin(run());                 // runs to the first request
//     while (machine.wake().need != Need::Done) {
//         serve(machine.wake());            // the events, the sleep, the pause
//         machine.resume();
//     }
class Machine {
public:
    Machine() = default;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Starts run and lets it go on to its first request (or its end).
    Wake begin(Task<void> run) {
        root_ = std::move(run);
        leaf_ = root_.h_;
        wake_ = {};
        return resume();
    }
    // Goes on after the request was served, up to the next one (or the end).
    Wake resume() {
        if (!leaf_ || root_.h_.done())
            return wake_ = {};
        wake_ = {};
        std::coroutine_handle<> leaf = std::exchange(leaf_, {});
        leaf.resume();
        if (root_.h_.done()) {
            leaf_ = {};
            wake_ = {};
            if (root_.h_.promise().error)
                std::rethrow_exception(std::exchange(root_.h_.promise().error, nullptr));
        }
        return wake_;
    }
    // What the run waits for now; Done when there is no run or it is over.
    Wake wake() const { return wake_; }
    bool running() const { return leaf_ && !root_.h_.done(); }
    // Drops a run in the middle, with every piece it was in.
    void abandon() {
        root_ = Task<void>(std::coroutine_handle<Task<void>::promise_type>{});
        leaf_ = {};
        wake_ = {};
    }

    // The requests a run awaits.
    struct Ask {
        Machine& machine;
        Wake wake;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) noexcept {
            machine.leaf_ = h;
            machine.wake_ = wake;
        }
        void await_resume() const noexcept {}
    };
    Ask events() { return {*this, {Need::Events, 0}}; }
    Ask sleep(int ms) { return {*this, {Need::Sleep, ms}}; }
    Ask pause(int ms) { return {*this, {Need::Pause, ms}}; }

private:
    Task<void> root_{std::coroutine_handle<Task<void>::promise_type>{}};
    std::coroutine_handle<> leaf_;
    Wake wake_;
};

} // namespace runstep
