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

double now() {
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

void appendLine(const nlohmann::json& line) {
    std::ofstream out(Analytics::eventsFile(), std::ios::app);
    out << line.dump() << '\n';
}

extern "C" void onFatalSignal(int signal) {
    static const char kLine[] = "{\"crash\":true}\n";
    if (gCrashFd >= 0) {
        [[maybe_unused]] const auto n = ::write(gCrashFd, kLine, sizeof(kLine) - 1);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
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
        for (int s : kFatalSignals) {
            std::signal(s, onFatalSignal);
        }
    } else {
        for (int s : kFatalSignals) {
            std::signal(s, SIG_DFL);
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
