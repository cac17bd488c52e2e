#pragma once
// Installs a host bridge that records log lines and error reports, for the
// lifetime of the object; it can also make every log call fail.
#include <exception>
#include <string>
#include <vector>

#include "errors.hpp"
#include "host.hpp"

struct LogLine {
    std::string logger;
    int level;
    std::string message;
};

struct Report {
    std::string context;
    std::string message;
    int errnum = 0; // of an engine error for a failed file operation
    std::string path;
    std::string undecodable; // of an engine error for bytes that are not ASCII
};

class HostRecorder {
  public:
    HostRecorder() {
        self() = this;
        zemno::host::install(
            {[](const char *, int) { return true; },
             [](const char *logger, int level, const char *message) {
                 self()->logs.push_back({logger, level, message});
                 if (self()->fail_logs)
                     zemno::raise(zemno::ErrorType::Runtime, MSG_LOG_FAILED);
             },
             [](const char *context) {
                 try {
                     throw;
                 } catch (const zemno::Error &e) {
                     self()->record(context, e);
                 } catch (const std::exception &e) {
                     self()->reports.push_back({context, e.what()});
                 } catch (...) {
                     self()->reports.push_back({context, "unknown"});
                 }
             },
             [](const char *context, const zemno::Error &e) { self()->record(context, e); }});
    }
    ~HostRecorder() {
        zemno::host::reset();
        self() = nullptr;
    }
    HostRecorder(const HostRecorder &) = delete;
    HostRecorder &operator=(const HostRecorder &) = delete;

    bool logged(const std::string &message) const {
        for (const auto &l : logs)
            if (l.message == message) return true;
        return false;
    }

    std::vector<LogLine> logs;
    std::vector<Report> reports;
    // Every log call raises, as a failing Python logging call does (the line is still recorded).
    bool fail_logs = false;
    static constexpr const char *MSG_LOG_FAILED = "logging failed";

  private:
    void record(const char *context, const zemno::Error &e) {
        reports.push_back({context, e.what(), e.errnum(), e.path(), e.undecodable()});
    }
    static HostRecorder *&self() {
        static HostRecorder *current = nullptr;
        return current;
    }
};
