#pragma once

// The usage-analytics client. A session starts with the application's key; named events with
// string parameters are then logged. Events are kept on this machine only: each is one JSON line
// in "analytics.jsonl" in the Caches folder, and nothing is sent anywhere. The key identifies the
// session to the client and is never written, printed or logged. Switching crash reporting on adds
// a "crash_reporting" line; with it on, a fatal signal adds one "crash" line before the process
// ends. Main thread.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace services {

class Analytics {
  public:
    static void startSession(std::string_view applicationKey);
    static bool hasSession();
    static void setCrashReportingEnabled(bool enabled);
    static bool isCrashReportingEnabled();
    static void logEvent(std::string_view name, const std::map<std::string, std::string>& parameters = {});

    // Where the events go.
    static std::filesystem::path eventsFile();

    // Ends the session and forgets the settings; tests call this between cases.
    static void resetForTesting();
};

} // namespace services
