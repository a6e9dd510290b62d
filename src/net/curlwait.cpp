#include "net/curlwait.h"

#include "platform/eventloop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace net {

CurlWait::CurlWait()
{
    initCurl();
    multi_.reset(curl_multi_init());
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    if (!multi_)
        return;
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &CurlWait::onSocket);
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &CurlWait::onTimer);
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
}

CurlWait::~CurlWait()
{
    multi_.reset(); // its last socket calls come while the notifiers are still here
}

int CurlWait::onSocket(CURL *, curl_socket_t Fd, int What, void *Self, void *) noexcept
{
    try {
        static_cast<CurlWait *>(Self)->watchSocket(Fd, What);
        return 0;
    } catch (...) {
        return -1; // libcurl fails the transfer
    }
}

int CurlWait::onTimer(CURLM *, long TimeoutMs, void *Self) noexcept
{
    try {
        auto *self = static_cast<CurlWait *>(Self);
        self->timeoutMs_ = TimeoutMs;
        self->timerChanged_ = true;
        if (!self->inAction_)
            self->arm();
        return 0;
    } catch (...) {
        return -1; // libcurl fails the transfers
    }
}

void CurlWait::watchSocket(curl_socket_t Fd, int What)
{
    if (What == CURL_POLL_REMOVE) {
        const auto found = sockets_.find(Fd);
        if (found == sockets_.end())
            return;
        for (std::unique_ptr<QSocketNotifier> *notifier : {&found->second.Read, &found->second.Write}) {
            if (*notifier) {
                (*notifier)->setEnabled(false);
                retired_.push_back(std::move(*notifier));
            }
        }
        sockets_.erase(found);
        return;
    }
    Socket &socket = sockets_[Fd];
    socket.Wanted = What;
    socketsChanged_ = true;
    const auto make = [this, Fd](QSocketNotifier::Type Type, int Flags) {
        auto notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(Fd), Type);
        notifier->setEnabled(false);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, Fd, Flags] { act(Fd, Flags); });
        return notifier;
    };
    if ((What & CURL_POLL_IN) != 0 && !socket.Read)
        socket.Read = make(QSocketNotifier::Read, CURL_CSELECT_IN);
    if ((What & CURL_POLL_OUT) != 0 && !socket.Write)
        socket.Write = make(QSocketNotifier::Write, CURL_CSELECT_OUT);
    if (!inAction_)
        arm();
}

// Turns the notifiers and the timer on and off as libcurl last asked.
void CurlWait::arm()
{
    if (socketsChanged_) {
        socketsChanged_ = false;
        for (auto &[fd, socket] : sockets_) {
            for (const auto &[notifier, flag] :
                 {std::pair{socket.Read.get(), CURL_POLL_IN}, std::pair{socket.Write.get(), CURL_POLL_OUT}}) {
                if (notifier != nullptr && notifier->isEnabled() != ((socket.Wanted & flag) != 0))
                    notifier->setEnabled((socket.Wanted & flag) != 0);
            }
        }
    }
    if (timerChanged_) {
        timerChanged_ = false;
        if (timeoutMs_ < 0)
            timer_.stop();
        else
            timer_.start(static_cast<int>(std::min<long>(timeoutMs_, INT_MAX)));
    }
}

void CurlWait::act(curl_socket_t Fd, int Flags)
{
    if (!multi_)
        return;
    if (inAction_) {
        // A window's own loop, run from inside a callback of libcurl: libcurl must not be called
        // again from inside itself. What is ready waits, its notifier off so that the loop does not
        // spin on it, until libcurl returns.
        if (Fd == CURL_SOCKET_TIMEOUT) {
            timeoutMs_ = 0;
            timerChanged_ = true;
        } else if (const auto found = sockets_.find(Fd); found != sockets_.end()) {
            for (QSocketNotifier *notifier : {found->second.Read.get(), found->second.Write.get()}) {
                if (notifier != nullptr)
                    notifier->setEnabled(false);
            }
            socketsChanged_ = true;
        }
        return;
    }
    inAction_ = true;
    const bool drain = Fd != CURL_SOCKET_TIMEOUT && easy_ != nullptr;
    curl_off_t before = drain ? moved() : 0;
    int running = 0;
    (void)curl_multi_socket_action(multi_.get(), Fd, Flags, &running);
    // A socket on which body bytes moved mostly has more: it is served again at once, as long as
    // they move, rather than after another turn of the event loop for each read.
    for (int again = 0; drain && again < MaxRoundsPerEvent && running > 0 && sockets_.count(Fd) != 0;
         ++again) {
        const curl_off_t now = moved();
        if (now == before)
            break;
        before = now;
        (void)curl_multi_socket_action(multi_.get(), Fd, Flags, &running);
    }
    inAction_ = false;
    takeMessages();
    arm();
}

curl_off_t CurlWait::moved() const
{
    curl_off_t received = 0, sent = 0;
    curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &sent);
    return received + sent;
}

void CurlWait::takeMessages()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_ && easy_ != nullptr) {
            done_ = true;
            code_ = message->data.result;
            if (wait_ != nullptr)
                wait_->quit();
        }
    }
}

CurlWait::Outcome CurlWait::run(CURL *Easy, const platform::eventloop::EndRequest *End,
                                const std::function<bool()> &Watch)
{
    if (End != nullptr && End->raised())
        return {CURLE_ABORTED_BY_CALLBACK, Cut::End};
    if (QCoreApplication::instance() == nullptr || QAbstractEventDispatcher::instance() == nullptr || !multi_)
        return {curl_easy_perform(Easy), Cut::None};
    easy_ = Easy;
    done_ = false;
    code_ = CURLE_OK;
    if (curl_multi_add_handle(multi_.get(), Easy) != CURLM_OK) {
        easy_ = nullptr;
        return {CURLE_FAILED_INIT, Cut::None};
    }
    platform::eventloop::LocalWait wait(End);
    wait_ = &wait;
    Cut cut = Cut::None;
    QTimer watch;
    if (Watch) {
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (inAction_ || done_)
                return;
            bool goOn = false;
            try {
                goOn = Watch();
            } catch (...) {
            }
            if (!goOn) {
                cut = Cut::Watch;
                wait.quit();
            }
        });
        watch.start(WatchIntervalMs);
    }
    // libcurl asked for its timer at once: the transfer starts here, without a turn of the loop.
    act(CURL_SOCKET_TIMEOUT, 0);
    socketsChanged_ = timerChanged_ = true;
    arm();
    while (!done_ && cut == Cut::None) {
        if (!wait.exec())
            cut = Cut::End; // the program is ending (or its loop is gone)
    }
    wait_ = nullptr;
    easy_ = nullptr;
    watch.stop();
    // A transfer taken off before its end loses its connection; a finished one's stays pooled.
    (void)curl_multi_remove_handle(multi_.get(), Easy);
    socketsChanged_ = timerChanged_ = true;
    arm();
    retired_.clear();
    if (done_)
        return {code_, Cut::None};
    return {CURLE_ABORTED_BY_CALLBACK, cut};
}

} // namespace net
