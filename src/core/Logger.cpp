/*
 * Routes text lines to ten channel files, stamping, writing and flushing each line in one call.
 * The free functions reach the installed logger through one global pointer, and Logger picks the
 * Log by channel number. The first log also records the closing of the others, so it has to be
 * built first and destroyed last.
 */
#include "core/Logger.h"

#include "platform/base/CRuntime.h"
#include "platform/base/Clock.h"

namespace {

// The position in this table is the channel number, so reordering the names sends existing
// callers' lines to other files. channelPath returns views of these literals, which stay valid for
// the whole run.
constexpr std::string_view kChannelFiles[Logger::kChannelCount] = {
    "Logs/Logger_Log.txt", "Logs/Profil_Log.txt", "Logs/Textures_Log.txt", "Logs/Fonts_Log.txt",
    "Logs/D3D_Log.txt",    "Logs/DInput_Log.txt", "Logs/DSound_Log.txt",   "Logs/Effects_Log.txt",
    "Logs/Game_Log.txt",   "Logs/Menu_Log.txt",
};

Logger* gActiveLogger = nullptr;

} // namespace

// ---- Log -------------------------------------------------------------------------------------

Log::Log(std::string p, Log* closing) : path(std::move(p)), closingLog(closing) {
    // Text mode: the line feed of each line reaches the disk as CR LF. The folder is never
    // created here; without it the file stays closed and its lines are dropped.
    file.open(path, "w");
}

Log::~Log() {
    const std::string line = "Log::~Log   Log geschlossen!" + path;
    // This has to come before file.close(): channel 0 writes its closing line into itself, and
    // write drops text once the file is closed.
    if (closingLog)
        closingLog->write(line);
    else
        write(line);
    file.close();
}

void Log::write(std::string_view text) {
    if (!file.isOpen())
        return;
    const platform::LocalTime t = platform::clock().localTime();
    // The numbers are not padded: five past nine, 3 seconds and 7 milliseconds gives "9:5:3:7 :".
    std::string line = platform::formatC("%d:%d:%d:%d :     ", t.hour, t.minute, t.second, t.millisecond);
    line.append(text);
    line.push_back('\n');
    file.writeString(line);
    file.flush();
}

// ---- Logger ----------------------------------------------------------------------------------

Logger::Logger() {
    for (int i = 0; i < kChannelCount; ++i)
        logs[std::size_t(i)] =
            std::make_unique<Log>(std::string(kChannelFiles[i]), i == 0 ? nullptr : logs[0].get());
}

Logger::~Logger() {
    log(0, 0, "Logger::~Logger   Logger shutdown!");
    // Channel 0 goes last: every other log writes its closing line into it.
    for (int i = kChannelCount - 1; i >= 0; --i)
        logs[std::size_t(i)].reset();
    // Destroying a logger other than the installed one leaves the global pointer alone.
    if (gActiveLogger == this)
        gActiveLogger = nullptr;
}

void Logger::log(int channel, int /*level*/, std::string_view text) {
    if (channel < 0 || channel >= kChannelCount)
        return;
    if (Log* l = logs[std::size_t(channel)].get())
        l->write(text);
}

std::string_view Logger::channelPath(int channel) {
    if (channel < 0 || channel >= kChannelCount)
        return {};
    return kChannelFiles[channel];
}

Logger* activeLogger() {
    return gActiveLogger;
}

void setActiveLogger(Logger* logger) {
    gActiveLogger = logger;
}

void logLine(int channel, int level, std::string_view text) {
    if (gActiveLogger)
        gActiveLogger->log(channel, level, text);
}

void logMethod(int channel, int level, std::string_view method, std::string_view text) {
    if (!gActiveLogger)
        return;
    std::string line(method);
    line += "   ";
    line += text;
    gActiveLogger->log(channel, level, line);
}
