// Lets a background thread reach an object that the window thread may
// destroy meanwhile: the object clears the anchor in its destructor, and
// the thread acts only while the anchor still holds it.
#pragma once

#include <memory>
#include <mutex>

template <class T>
class LifeAnchor {
public:
    explicit LifeAnchor(T *owner) : state_(std::make_shared<State>()) { state_->owner = owner; }
    ~LifeAnchor() { release(); }
    LifeAnchor(const LifeAnchor &) = delete;
    LifeAnchor &operator=(const LifeAnchor &) = delete;

    void release() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->owner = nullptr;
    }

    // A copy for a thread; calls f(owner) under the lock when it still lives.
    class Handle {
    public:
        template <class F>
        void with(F &&f) const {
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (state_->owner != nullptr) {
                f(*state_->owner);
            }
        }

    private:
        friend class LifeAnchor;
        explicit Handle(std::shared_ptr<typename LifeAnchor::State> s) : state_(std::move(s)) {}
        std::shared_ptr<typename LifeAnchor::State> state_;
    };

    Handle handle() const { return Handle(state_); }

private:
    struct State {
        std::mutex mutex;
        T *owner = nullptr;
    };
    std::shared_ptr<State> state_;
};
