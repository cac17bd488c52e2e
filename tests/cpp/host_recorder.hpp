#pragma once
// Installs a host bridge that records log lines and error reports, for the
// lifetime of the object.
#include <exception>
#include <string>
#include <vector>

#include "host.hpp"

struct LogLine {
    std::string logger;
    int level;
    std::string message;
};

struct Report {
    std::string context;
    std::string message;
};

class HostRecorder {
  public:
    HostRecorder() {
        self() = this;
        zemno::host::install({[](const char *, int) { return true; },
                              [](const char *logger, int level, const char *message) {
                                  self()->logs.push_back({logger, level, message});
                              },
                              [](const char *context) {
                                  std::string what = "unknown";
                                  try {
                                      throw;
                                  } catch (const std::exception &e) {
                                      what = e.what();
                                  } catch (...) {
                                  }
                                  self()->reports.push_back({context, what});
                              }});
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

  private:
    static HostRecorder *&self() {
        static HostRecorder *current = nullptr;
        return current;
    }
};
