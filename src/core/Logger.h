#pragma once
// The channel logs: ten files under "Logs" in the working folder, one per channel, every line
// stamped with the local time and flushed at once.
//
// The hub creates the one Logger before any other service and deletes it last. Code of the core
// that has no hub at hand (the tree writer) reaches it through activeLogger(); the hub installs
// its logger there with setActiveLogger().
#include "platform/base/Files.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

class Logger;

/// One channel file. Opened (emptied) at construction; when the folder is missing or the file
/// cannot be opened every line is dropped without a message.
class Log {
public:
    /// path: relative to the working folder. closingLog: the channel-0 log that receives this
    /// log's closing line (null: the log itself).
    Log(std::string path, Log* closingLog);
    /// Writes "Log::~Log   Log geschlossen!" and the path to the closing log, then closes.
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    /// Writes one line: "H:M:S:ms :     " (local time, plain decimals), the text, a line end
    /// (CR LF on disk), then flushes.
    void write(std::string_view text);

    const std::string& getPath() const { return path; }
    bool isOpen() const { return file.isOpen(); }

private:
    std::string path;
    platform::File file;
    Log* closingLog = nullptr;
};

class Logger {
public:
    static constexpr int kChannelCount = 10;

    /// Opens the ten channel logs in channel order (emptying them).
    Logger();
    /// Logs the shutdown line on channel 0, then closes the logs from channel 9 down to 0; each
    /// writes its closing line to channel 0 first.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// Writes text as one line to the channel's file. The level does not change what is written.
    /// A channel outside 0 to 9 is dropped.
    void log(int channel, int level, std::string_view text);

    /// The file of a channel ("Logs/Logger_Log.txt" for 0), or empty outside 0 to 9.
    static std::string_view channelPath(int channel);

private:
    std::array<std::unique_ptr<Log>, kChannelCount> logs{};
};

/// The logger that core code without a hub at hand writes to (null: lines are dropped).
Logger* activeLogger();
/// Installs the hub's logger (the caller keeps ownership; null uninstalls).
void setActiveLogger(Logger* logger);
/// activeLogger()->log(...) when a logger is installed.
void logLine(int channel, int level, std::string_view text);
/// logLine of "<method>   <text>" (three spaces): the form of the lines the classes write.
void logMethod(int channel, int level, std::string_view method, std::string_view text);
