#pragma once
// The one way this program waits on libcurl: a transfer runs on a multi handle whose sockets and
// timer the thread's event loop watches (libcurl's socket and timer callbacks on Qt's socket
// notifiers and a timer), inside a local wait. While it runs, the tray, the instance socket, the
// end signals and the windows are served; the caller's code does not run again until it returns.
#include "net/curlsetup.h"

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform::eventloop {
class EndRequest;
class LocalWait;
} // namespace platform::eventloop

namespace net {

class CurlWait
{
public:
    // How a run ended.
    enum class Cut {
        None,  // libcurl finished the transfer (Code says how)
        Watch, // the caller's watch stopped it
        End,   // the program is ending
    };
    struct Outcome
    {
        CURLcode Code = CURLE_OK; // CURLE_ABORTED_BY_CALLBACK when cut short
        Cut By = Cut::None;
    };

    CurlWait();
    ~CurlWait();
    CurlWait(const CurlWait &) = delete;
    CurlWait &operator=(const CurlWait &) = delete;

    // Runs Easy to its end. Watch (when set) is asked about once a second whether to go on; End
    // (when given) stops the transfer when raised, also before it starts. A transfer cut short
    // is taken off at once and its connection closed; a finished one leaves its connection to the
    // next run of this object. Without an application, or on a thread without an event loop, the
    // transfer runs in place.
    [[nodiscard]] Outcome run(CURL *Easy, const platform::eventloop::EndRequest *End,
                              const std::function<bool()> &Watch);

    // How often Watch is asked.
    static constexpr int WatchIntervalMs = 1000;

private:
    struct Socket
    {
        int Wanted = 0; // CURL_POLL_IN, _OUT or _INOUT
        std::unique_ptr<QSocketNotifier> Read;
        std::unique_ptr<QSocketNotifier> Write;
    };

    static int onSocket(CURL *, curl_socket_t Fd, int What, void *Self, void *) noexcept;
    static int onTimer(CURLM *, long TimeoutMs, void *Self) noexcept;
    void watchSocket(curl_socket_t Fd, int What);
    void act(curl_socket_t Fd, int Flags);
    void arm();
    void takeMessages();
    [[nodiscard]] curl_off_t moved() const; // bytes of the transfer in hand, both ways

    // How often one ready socket is served in a row while bytes move.
    static constexpr int MaxRoundsPerEvent = 32;

    CurlMulti multi_;
    std::map<curl_socket_t, Socket> sockets_;
    // Notifiers of sockets libcurl let go; one of them may be delivering its signal right now.
    std::vector<std::unique_ptr<QSocketNotifier>> retired_;
    QTimer timer_;
    long timeoutMs_ = -1;         // libcurl's wish for its timer; -1: none
    bool timerChanged_ = false;   // the timer is not yet as libcurl last asked
    bool socketsChanged_ = false; // nor are the notifiers
    bool inAction_ = false;
    CURL *easy_ = nullptr;
    platform::eventloop::LocalWait *wait_ = nullptr;
    bool done_ = false;
    CURLcode code_ = CURLE_OK;
};

} // namespace net
