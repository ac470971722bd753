/*
 * Works out how a host is reached by resolving it and asking the kernel for a route to each
 * address, then repeats that on a worker thread whenever the network configuration changes.
 * startNotifier opens a netlink socket and an eventfd and hands both to workerLoop. The loop
 * evaluates once, then sleeps in poll until netlink reports a change or stopNotifier writes to the
 * eventfd. Answers cross to the main run loop through a posted closure, and deliver applies them
 * there, so status_ and answerHandler_ need no lock.
 */
#include "net/ReachabilityMonitor.h"

#include "core/NotificationCenter.h"
#include "core/RunLoop.h"

#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

// Strips a port, and the brackets of an IPv6 literal, from a host.
std::string bareHost(const std::string& host) {
    // "[::1]:8443" gives "::1": the bracket closes at index 4, so three characters are taken from
    // index 1. A bracket that is never closed leaves the host as it came.
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        return close == std::string::npos ? host : host.substr(1, close - 1);
    }
    const auto colon = host.find(':');
    // Exactly one colon marks a port, as in "example.org:8443". Two or more mean an IPv6 literal
    // without brackets, such as "fe80::1", which must stay whole.
    if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) {
        return host.substr(0, colon);
    }
    return host;
}

// Compares the address bytes alone. Ports have to be left out, because the socket's local address
// carries a port the kernel picked while interface addresses carry none.
bool sameAddress(const sockaddr* a, const sockaddr* b) {
    if (a->sa_family != b->sa_family) {
        return false;
    }
    if (a->sa_family == AF_INET) {
        return std::memcmp(&reinterpret_cast<const sockaddr_in*>(a)->sin_addr,
                           &reinterpret_cast<const sockaddr_in*>(b)->sin_addr, sizeof(in_addr)) == 0;
    }
    if (a->sa_family == AF_INET6) {
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr)) == 0;
    }
    return false;
}

// Cellular modems show up as wwan interfaces.
bool isCellularInterface(const std::string& name) {
    // The short prefix also takes in names built from the hardware's position, such as "wwp0s20".
    return name.rfind("wwan", 0) == 0 || name.rfind("ww", 0) == 0;
}

// The name of the interface that holds the given local address, or "" when none does.
std::string interfaceOfLocalAddress(const sockaddr* local) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    std::string name;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // An interface without an address is listed with a null ifa_addr, so the check comes
        // before the comparison.
        if (it->ifa_addr != nullptr && sameAddress(it->ifa_addr, local)) {
            name = it->ifa_name;
            break;
        }
    }
    ::freeifaddrs(list);
    return name;
}

// Connecting a datagram socket makes the kernel choose a route and a source address without
// sending anything; it fails with ENETUNREACH when there is no route.
NetworkStatus routeStatus(const addrinfo* address) {
    const int fd = ::socket(address->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return NetworkStatus::notReachable;
    }
    NetworkStatus status = NetworkStatus::notReachable;
    // Works on a copy, so the resolver's list keeps its own port field as it was.
    sockaddr_storage target{};
    std::memcpy(&target, address->ai_addr, address->ai_addrlen);
    // The lookup names no service and so leaves the port at 0; a port is filled in before
    // connecting. As the socket is a datagram one, nothing reaches that port.
    if (target.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&target)->sin_port = htons(443);
    } else if (target.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&target)->sin6_port = htons(443);
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), address->ai_addrlen) == 0) {
        sockaddr_storage local{};
        socklen_t length = sizeof(local);
        // A route exists from here on. Wi-Fi is the answer unless the source address is found on a
        // cellular interface, so a failed getsockname or interface lookup still counts as
        // reachable.
        status = NetworkStatus::reachableViaWiFi;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
            isCellularInterface(interfaceOfLocalAddress(reinterpret_cast<sockaddr*>(&local)))) {
            status = NetworkStatus::reachableViaWWAN;
        }
    }
    ::close(fd);
    return status;
}

} // namespace

NetworkStatus reachabilityOfHost(const std::string& host) {
    const std::string name = bareHost(host);
    if (name.empty()) {
        return NetworkStatus::notReachable;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Fixing one socket type keeps the resolver from listing the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &results) != 0) {
        return NetworkStatus::notReachable;
    }
    NetworkStatus best = NetworkStatus::notReachable;
    for (addrinfo* it = results; it != nullptr; it = it->ai_next) {
        const NetworkStatus s = routeStatus(it);
        // Wi-Fi ends the search at once, while a cellular answer is only remembered, since a later
        // address may still have a Wi-Fi route. With no route to any address the result stays
        // notReachable.
        if (s == NetworkStatus::reachableViaWiFi) {
            best = s;
            break;
        }
        if (s == NetworkStatus::reachableViaWWAN) {
            best = s;
        }
    }
    ::freeaddrinfo(results);
    return best;
}

std::shared_ptr<ReachabilityMonitor> ReachabilityMonitor::reachabilityWithHostName(const std::string& host) {
    // The object must be owned by a shared_ptr, because workerLoop calls weak_from_this. The
    // Private tag is there since make_shared needs a constructor it can reach.
    return std::make_shared<ReachabilityMonitor>(Private{}, host);
}

ReachabilityMonitor::ReachabilityMonitor(Private, std::string host) : host_(std::move(host)) {}

// The worker uses this object through a plain pointer, so it has to be joined before the members
// go.
ReachabilityMonitor::~ReachabilityMonitor() { stopNotifier(); }

bool ReachabilityMonitor::startNotifier() {
    core::RunLoop::main().assertMainThread();
    // A second start while a worker exists changes nothing and reports success.
    if (worker_.joinable()) {
        return true;
    }
    const int sock = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (sock < 0) {
        return false;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups =
        RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    // Binding comes before the thread starts, so a change that happens during the first evaluation
    // waits in the socket's queue and leads to another one.
    if (::bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        ::close(sock);
        return false;
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        ::close(sock);
        return false;
    }
    // Both descriptors are passed by value. The worker owns the netlink socket and closes it when
    // its loop ends; wakeFd_ stays with the monitor.
    worker_ = std::thread([this, sock, wake = wakeFd_] { workerLoop(sock, wake); });
    return true;
}

void ReachabilityMonitor::stopNotifier() {
    if (!worker_.joinable()) {
        return;
    }
    const std::uint64_t one = 1;
    // Makes the eventfd readable. The count stays until it is read, so a worker that is busy
    // resolving still sees the wake at its next poll.
    [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof(one));
    // May block until a lookup in progress returns. The eventfd is closed only after the join, as
    // the worker could otherwise poll a closed or reused descriptor.
    worker_.join();
    ::close(wakeFd_);
    wakeFd_ = -1;
}

NetworkStatus ReachabilityMonitor::evaluate() const { return reachabilityOfHost(host_); }

void ReachabilityMonitor::workerLoop(int netlinkSocket, int wakeFd) {
    // Posted answers hold the monitor weakly: a closure waiting in the run loop does not prolong
    // its life, and finds nothing to call once it is gone.
    std::weak_ptr<ReachabilityMonitor> weak = weak_from_this();
    // Starts true so that one answer goes out before any change is seen.
    bool dirty = true;
    char buffer[8192];
    for (;;) {
        if (dirty) {
            dirty = false;
            const NetworkStatus status = evaluate();
            ++evaluations_;
            core::RunLoop::main().post([weak, status] {
                if (auto self = weak.lock()) {
                    self->deliver(status);
                }
            });
        }
        pollfd fds[2] = {{netlinkSocket, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        // An interrupted poll is simply repeated; dirty is false by now, so no extra evaluation
        // follows.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // The wake is checked before netlink, so a stop wins over changes that arrived at the same
        // time.
        if (ready < 0 || (fds[1].revents & POLLIN) != 0) {
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            // Drain every pending message; a burst of changes gives one evaluation.
            while (::recv(netlinkSocket, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
            }
            // The messages' contents are not looked at, because any change in the watched groups
            // calls for a full new evaluation.
            dirty = true;
        }
    }
    ::close(netlinkSocket);
}

void ReachabilityMonitor::deliver(NetworkStatus status) {
    // The status is stored before the post, so observers read the new value. A first answer of
    // notReachable equals the initial status: it posts nothing but still reaches the handler.
    if (status != status_) {
        status_ = status;
        core::NotificationCenter::defaultCenter().post(ReachabilityChangedNotification, this);
    }
    if (answerHandler_) {
        auto handler = answerHandler_; // the handler may replace itself
        handler(*this);
    }
}

void ReachabilityMonitor::forceStatusForTesting(NetworkStatus status) {
    core::RunLoop::main().assertMainThread();
    // Takes the same path as a worker's answer, so the next real answer replaces the forced
    // status.
    deliver(status);
}

} // namespace net
