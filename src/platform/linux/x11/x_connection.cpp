#include "platform/linux/x11/x_connection.h"

#include <xcb/damage.h>
#include <xcb/dri3.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>
#include <X11/Xauth.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <mutex>

#include "platform/linux/d3d/capture_clock.h"

namespace platform::x {

namespace {

using dxgi::monotonicMs;

template <typename Reply>
struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
};

// Waits until `fd` is readable or `deadlineMs` has passed; false on the latter.
bool readableBefore(int fd, std::int64_t deadlineMs) {
    for (;;) {
        std::int64_t left = deadlineMs - monotonicMs();
        if (left <= 0) return false;
        pollfd wait{fd, POLLIN, 0};
        int n = poll(&wait, 1, static_cast<int>(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// One connection attempt, shared by the thread that makes it and the
// callers that wait for it. The connection is published once made; if no
// caller takes it, it goes with the last holder of the attempt.
struct Attempt {
    std::string display;  // the display it was made for
    std::atomic<bool> finished{false};
    std::shared_ptr<Connection> result;  // set before `finished`
    int done = eventfd(0, EFD_CLOEXEC);  // readable once finished
    ~Attempt() {
        if (done >= 0) close(done);
    }
};

// How many attempts are still inside xcb_connect or the queries after it.
// One of them at exit would go on using libXau's buffers while the exit
// handlers free them: the process then ends at once instead (see below).
std::atomic<int> attemptsRunning{0};

struct AttemptStart {
    std::shared_ptr<Attempt> attempt;
    std::shared_ptr<Connection> (*open)();
};

void* runAttempt(void* argument) {
    auto* start = static_cast<AttemptStart*>(argument);
    std::shared_ptr<Attempt> attempt = std::move(start->attempt);
    std::shared_ptr<Connection> (*open)() = start->open;
    delete start;
    attempt->result = open();
    attemptsRunning.fetch_sub(1);
    attempt->finished.store(true);
    std::uint64_t one = 1;
    if (write(attempt->done, &one, sizeof(one)) < 0) {
        // The waiting caller then gives up at its deadline, and the next one
        // finds the connection made.
    }
    return nullptr;
}

// The attempt not yet taken, if any. A server that never answers holds one
// waiting thread, not one more for every try.
struct PendingAttempt {
    std::mutex lock;
    std::shared_ptr<Attempt> attempt;
};

PendingAttempt& pendingAttempt() {
    static PendingAttempt pending;
    return pending;
}

void endAtOnceIfAttempting(int status, void*) {
    if (attemptsRunning.load() == 0) return;
    // The remaining exit handlers (libXau's among them) and destructors are
    // skipped; what they would do matters no more to a process that ends,
    // save the output, which is flushed here.
    std::fflush(nullptr);
    _exit(status);
}

bool startAttempt(const std::shared_ptr<Attempt>& attempt, std::shared_ptr<Connection> (*open)()) {
    static const bool watchesExit = [] {
        // libXau registers the exit handler that frees its file-name buffer
        // when first used, which would be inside the attempt: after ours,
        // so it would run before ours. Used here first, its handler comes
        // earlier and runs after ours.
        XauFileName();
        return on_exit(endAtOnceIfAttempting, nullptr) == 0;
    }();
    (void)watchesExit;
    auto* start = new AttemptStart{attempt, open};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    attemptsRunning.fetch_add(1);
    int failed = pthread_create(&thread, &attributes, runAttempt, start);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        attemptsRunning.fetch_sub(1);
        delete start;
    }
    return failed == 0;
}

xcb_screen_t* screenOf(xcb_connection_t* c, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it))
        if (i == number) return it.data;
    return nullptr;
}

int bitsPerPixel(xcb_connection_t* c, int depth) {
    xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c));
    for (; it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == depth) return it.data->bits_per_pixel;
    return 0;
}

}  // namespace

std::shared_ptr<Connection> Connection::open(bool* silent) {
    if (silent != nullptr) *silent = false;
    // xcb_connect waits for the server's greeting without a bound (and the
    // extension queries after it likewise), so the connection is made on a
    // thread of its own, which a caller that has waited long enough leaves
    // running: the next caller waits for the same attempt, and takes the
    // connection once the server has answered after all.
    PendingAttempt& pending = pendingAttempt();
    std::lock_guard<std::mutex> hold(pending.lock);
    std::string display = displayName();
    // An attempt for a display no longer named finishes on its own.
    if (pending.attempt != nullptr && pending.attempt->display != display) pending.attempt.reset();
    if (pending.attempt == nullptr) {
        auto attempt = std::make_shared<Attempt>();
        attempt->display = display;
        if (attempt->done < 0 || !startAttempt(attempt, &Connection::openNow)) return nullptr;
        pending.attempt = std::move(attempt);
    }
    readableBefore(pending.attempt->done, monotonicMs() + kAnswerMs);
    if (!pending.attempt->finished.load()) {
        if (silent != nullptr) *silent = true;
        return nullptr;
    }
    std::shared_ptr<Connection> made = std::move(pending.attempt->result);
    pending.attempt.reset();
    // One made long ago may have lost its server since.
    if (made != nullptr) made->notice();
    if (made != nullptr && made->broken()) return nullptr;
    return made;
}

std::shared_ptr<Connection> Connection::openNow() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (c == nullptr) return nullptr;
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return nullptr;
    }
    xcb_screen_t* screen = screenOf(c, screenNumber);
    if (screen == nullptr) {
        xcb_disconnect(c);
        return nullptr;
    }
    std::shared_ptr<Connection> made(new Connection());
    made->c_ = c;
    made->root_ = screen->root;
    made->rootDepth_ = screen->root_depth;
    made->rootBpp_ = bitsPerPixel(c, screen->root_depth);
    made->maximumRequestLength_ = xcb_get_maximum_request_length(c);

    // The version requests go out together; each extension is usable only
    // once its version has been agreed.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
    const xcb_query_extension_reply_t* dri3 = xcb_get_extension_data(c, &xcb_dri3_id);
    made->hasDri3 = dri3 != nullptr && dri3->present;
    bool haveRandr = randr != nullptr && randr->present;
    bool haveDamage = damage != nullptr && damage->present;
    bool haveXfixes = xfixes != nullptr && xfixes->present;
    bool haveShm = shm != nullptr && shm->present;
    bool haveXinput = xinput != nullptr && xinput->present;
    xcb_randr_query_version_cookie_t randrCookie{};
    xcb_xfixes_query_version_cookie_t xfixesCookie{};
    xcb_damage_query_version_cookie_t damageCookie{};
    xcb_shm_query_version_cookie_t shmCookie{};
    xcb_input_xi_query_version_cookie_t xinputCookie{};
    if (haveRandr) randrCookie = xcb_randr_query_version(c, 1, 5);
    if (haveXfixes) xfixesCookie = xcb_xfixes_query_version(c, 5, 0);
    if (haveDamage) damageCookie = xcb_damage_query_version(c, 1, 1);
    if (haveShm) shmCookie = xcb_shm_query_version(c);
    if (haveXinput) xinputCookie = xcb_input_xi_query_version(c, 2, 2);
    if (haveRandr) {
        Freed<xcb_randr_query_version_reply_t> r{xcb_randr_query_version_reply(c, randrCookie, nullptr)};
        made->hasRandrMonitors = r.reply != nullptr && (r.reply->major_version > 1 || r.reply->minor_version >= 5);
        made->randrEventBase = randr->first_event;
    }
    if (haveXfixes) {
        Freed<xcb_xfixes_query_version_reply_t> r{xcb_xfixes_query_version_reply(c, xfixesCookie, nullptr)};
        made->hasXfixes = r.reply != nullptr && r.reply->major_version >= 2;
        made->xfixesEventBase = xfixes->first_event;
    }
    if (haveDamage) {
        Freed<xcb_damage_query_version_reply_t> r{xcb_damage_query_version_reply(c, damageCookie, nullptr)};
        made->hasDamage = r.reply != nullptr;
        made->damageEventBase = damage->first_event;
    }
    if (haveShm) {
        Freed<xcb_shm_query_version_reply_t> r{xcb_shm_query_version_reply(c, shmCookie, nullptr)};
        made->hasShm = r.reply != nullptr;
    }
    if (haveXinput) {
        Freed<xcb_input_xi_query_version_reply_t> r{xcb_input_xi_query_version_reply(c, xinputCookie, nullptr)};
        made->hasXi2 = r.reply != nullptr &&
                       (r.reply->major_version > 2 || (r.reply->major_version == 2 && r.reply->minor_version >= 2));
        made->xinputOpcode = xinput->major_opcode;
    }
    if (made->broken()) return nullptr;
    return made;
}

Connection::~Connection() {
    if (c_ != nullptr) xcb_disconnect(c_);
}

void Connection::notice() {
    if (broken()) return;
    // XCB learns of a closed socket only when it next reads; a peek shows
    // the end of file without taking anything from XCB's stream.
    pollfd look{fd(), POLLIN, 0};
    if (poll(&look, 1, 0) <= 0) return;
    char byte = 0;
    if ((look.revents & (POLLHUP | POLLERR)) != 0 || recv(fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) hungUp_ = true;
}

void* Connection::reply(unsigned int sequence, xcb_generic_error_t** error) {
    if (error != nullptr) *error = nullptr;
    if (broken() || xcb_flush(c_) <= 0) return nullptr;
    std::int64_t deadline = monotonicMs() + kAnswerMs;
    for (;;) {
        void* answer = nullptr;
        xcb_generic_error_t* refused = nullptr;
        if (xcb_poll_for_reply(c_, sequence, &answer, &refused) != 0) {
            if (error != nullptr)
                *error = refused;
            else
                std::free(refused);
            return answer;
        }
        if (broken()) return nullptr;
        if (!readableBefore(fd(), deadline)) {
            // The reply may still come; what else this connection would read
            // then is out of step with its user, who starts again anyway.
            unanswered_ = true;
            return nullptr;
        }
    }
}

bool Connection::accepted(xcb_void_cookie_t cookie) {
    // A request without a reply is known to have succeeded once a later
    // request has been answered; GetInputFocus is the cheapest such one.
    xcb_get_input_focus_cookie_t sync = xcb_get_input_focus(c_);
    xcb_get_input_focus_reply_t* focus = await<xcb_get_input_focus_reply_t>(sync);
    if (focus == nullptr) return false;
    std::free(focus);
    void* none = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(c_, cookie.sequence, &none, &error) == 0) return false;
    std::free(none);
    bool ok = error == nullptr;
    std::free(error);
    return ok;
}

std::string displayName() {
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    // xcb_parse_display reads DISPLAY itself when given no name, exactly as
    // xcb_connect does, so the name shown is the display connected to.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) return {};
    std::string name = host != nullptr ? host : "";
    std::free(host);
    name += ":" + std::to_string(display);
    if (screen != 0) name += "." + std::to_string(screen);
    return name;
}

}  // namespace platform::x
