#include "services/Analytics.h"

#include "core/Folders.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace services {

namespace {

bool gSession = false;
bool gCrashReporting = false;
int gCrashFd = -1; // kept open so the signal handler needs no allocation

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kFatalSignalCount = static_cast<int>(sizeof(kFatalSignals) / sizeof(kFatalSignals[0]));
// What handled each fatal signal before crash reporting took it (a sanitizer's report, the
// default), given the signal back after the line is written.
struct sigaction gPrevious[kFatalSignalCount];

double now() {
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

void appendLine(const nlohmann::json& line) {
    std::ofstream out(Analytics::eventsFile(), std::ios::app);
    out << line.dump() << '\n';
}

extern "C" void onFatalSignal(int signal, siginfo_t* info, void*) {
    static const char kLine[] = "{\"crash\":true}\n";
    if (gCrashFd >= 0) {
        [[maybe_unused]] const auto n = ::write(gCrashFd, kLine, sizeof(kLine) - 1);
    }
    // The handler from before takes the signal: a fault happens again, with its own context, when
    // the faulting instruction runs again after this returns; a signal that was sent is sent again.
    for (int i = 0; i < kFatalSignalCount; ++i) {
        if (kFatalSignals[i] == signal) {
            ::sigaction(signal, &gPrevious[i], nullptr);
        }
    }
    if (info == nullptr || info->si_code <= 0) {
        std::raise(signal);
    }
}

} // namespace

std::filesystem::path Analytics::eventsFile() { return core::Folders::cachesDirectory() / "analytics.jsonl"; }

void Analytics::startSession(std::string_view applicationKey) {
    if (applicationKey.empty()) {
        return; // no key, no session
    }
    gSession = true;
    appendLine({{"session", "started"}, {"time", now()}});
}

bool Analytics::hasSession() { return gSession; }

void Analytics::setCrashReportingEnabled(bool enabled) {
    if (enabled == gCrashReporting) {
        return;
    }
    gCrashReporting = enabled;
    if (enabled) {
        // The file tells that this run reports its crashes.
        appendLine({{"crash_reporting", "on"}, {"time", now()}});
        gCrashFd = ::open(eventsFile().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        for (int i = 0; i < kFatalSignalCount; ++i) {
            ::sigaction(kFatalSignals[i], &action, &gPrevious[i]);
        }
    } else {
        for (int i = 0; i < kFatalSignalCount; ++i) {
            ::sigaction(kFatalSignals[i], &gPrevious[i], nullptr);
        }
        if (gCrashFd >= 0) {
            ::close(gCrashFd);
            gCrashFd = -1;
        }
    }
}

bool Analytics::isCrashReportingEnabled() { return gCrashReporting; }

void Analytics::logEvent(std::string_view name, const std::map<std::string, std::string>& parameters) {
    if (!gSession) {
        return; // events before a session are not kept
    }
    appendLine({{"event", name}, {"parameters", parameters}, {"time", now()}});
}

void Analytics::resetForTesting() {
    setCrashReportingEnabled(false);
    gSession = false;
}

} // namespace services
