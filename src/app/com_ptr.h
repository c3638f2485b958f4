// CP<T>: the owning pointer for interfaces. It holds one reference and
// releases it on reset and on destruction.
#pragma once

template <typename T>
class CP {
public:
    CP() = default;
    ~CP() { reset(); }
    CP(const CP&) = delete;
    CP& operator=(const CP&) = delete;
    CP(CP&& other) noexcept : p(other.p) { other.p = nullptr; }
    CP& operator=(CP&& other) noexcept {
        if (this != &other) {
            reset();
            p = other.p;
            other.p = nullptr;
        }
        return *this;
    }

    void reset() {
        if (p != nullptr) {
            T* held = p;
            p = nullptr;
            held->Release();
        }
    }

    // Address for an out-parameter. Releases what is held first, so that a
    // re-filled pointer never leaks the object it replaces.
    T** put() {
        reset();
        return &p;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    // Takes over a reference the caller owns.
    void attach(T* raw) {
        reset();
        p = raw;
    }
    T* detach() {
        T* raw = p;
        p = nullptr;
        return raw;
    }

    T* get() const { return p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }

private:
    T* p = nullptr;
};
