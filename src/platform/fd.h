#pragma once
// Owners of file descriptors: every descriptor the platform layer opens belongs to one of these
// and is closed exactly once, by its owner.

namespace platform {

// One open file descriptor (a file, folder, socket, inotify instance, pidfd, ...). Move-only;
// closes what it holds when it is destroyed, reset or assigned another.
class UniqueFd
{
public:
    UniqueFd() noexcept = default;
    // Takes a descriptor as an open(2)-like call returned it: -1 (or any negative) holds nothing.
    explicit UniqueFd(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    // Gives the descriptor up without closing it; the caller (or the system at exit) owns it.
    [[nodiscard]] int release() noexcept;
    // Closes what is held and holds fd instead.
    void reset(int fd = -1) noexcept;
    // Closes now and says how that went: 0, or the errno of close(2) (a file system may report
    // a failed write only there). Holds nothing afterwards, whatever the result.
    [[nodiscard]] int close() noexcept;

private:
    int fd_ = -1;
};

// A wake-up that one thread raises and another waits for in poll(2) (an eventfd): raise() from
// any thread makes the descriptor readable until clear().
class EventSignal
{
public:
    EventSignal() noexcept;
    EventSignal(const EventSignal &) = delete;
    EventSignal &operator=(const EventSignal &) = delete;

    // False when the system could not make one; error() then holds its errno.
    [[nodiscard]] bool valid() const noexcept { return fd_.valid(); }
    [[nodiscard]] int error() const noexcept { return error_; }
    // The descriptor to poll for POLLIN; -1 when not valid.
    [[nodiscard]] int fd() const noexcept { return fd_.get(); }
    // Thread-safe; raising a raised signal changes nothing.
    void raise() const noexcept;
    // Lowers the signal; true when it was raised.
    bool clear() const noexcept;

private:
    UniqueFd fd_;
    int error_ = 0;
};

} // namespace platform
