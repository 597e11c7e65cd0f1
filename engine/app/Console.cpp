/*
 * Implements the debug console's command table and its buffer of log-line copies. The constructor
 * registers each text command with its help line and reads the writable folder. A handler receives
 * the client descriptor and the argument text and answers directly on that descriptor. Work that
 * touches the director, scene, textures, view or file listings is handed to the main thread
 * through the scheduler, which often sends the "> " prompt from there. Log lines reach a console
 * only through a static sink guarded by its own mutex. The debug-string buffer has a separate
 * mutex, so log can be called from any thread.
 */
#include "app/Console.h"

#include "app/Director.h"
#include "foundation/EngineUtils.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/Base64.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "platform/host/Descriptor.h"
#include "renderer/Configuration.h"
#include "renderer/TextureCache.h"
#include "scenegraph/Node.h"
#include "scenegraph/Scene.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

namespace ge {

namespace {
// Guards the installed console against a log line from another thread arriving
// while the director removes its console.
std::mutex installedMutex;
// Set by install and cleared by uninstall; it is read only while installedMutex is held.
Console* installedConsole = nullptr;

// Room for one formatted answer; a longer answer is cut to this size less the terminating null.
constexpr size_t kAnswerBufferSize = 16386;
// Upper bound on the upload file name; reading the name stops at this many bytes even if no space
// has arrived.
constexpr size_t kMaxUploadNameLength = 511;

// Answers that fail to send are dropped: the client has gone.
void sendText(int fd, const std::string& text) {
    host::sendAll(fd, text.data(), text.size());
}

void sendFormatted(int fd, const char* format, ...) {
    char buffer[kAnswerBufferSize];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would need, so a long answer is clamped to what
    // fits in the buffer. A zero or negative length, meaning empty text or an encoding error,
    // sends nothing.
    if (length <= 0) return;
    host::sendAll(fd, buffer, std::min(static_cast<size_t>(length), sizeof buffer - 1));
}

// Runs on the main thread at the start of the next frame, when a director exists.
void onMainThread(std::function<void()> work) {
    // Without a director the work is dropped and no director is created.
    if (Director* director = Director::getInstanceIfExists()) {
        director->getScheduler()->performFunctionInMainThread(std::move(work));
    }
}

// Splits on runs of whitespace, so repeated spaces produce no empty words.
std::vector<std::string> splitAtSpaces(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    std::string word;
    while (stream >> word) words.push_back(word);
    return words;
}

// The whole word must read as a number.
bool readFloat(const std::string& word, float* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    const float parsed = std::strtof(word.c_str(), &end);
    // strtof stops at the first character it cannot use. Requiring the end pointer to sit at the
    // string's end rejects trailing text such as "3px", and infinite or NaN results are refused
    // too.
    if (end != word.c_str() + word.size() || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

// Sends one line per node in depth-first order, prefixed by one dash per level of depth, and
// returns how many nodes it printed, counting the node itself. Example: a scene with two children,
// one of which has a child, prints 4 lines and returns 4.
int printSceneGraph(int fd, Node* node, int level) {
    for (int i = 0; i < level; ++i) sendText(fd, "-");
    sendFormatted(fd, " %s\n", node->getDescription().c_str());
    int count = 1;
    for (Node* child : node->getChildren()) count += printSceneGraph(fd, child, level + 1);
    return count;
}

// Phase 0 begins a touch, phase 1 moves it, and any other value ends it. Each call reports one
// touch with the given id at the given view coordinates.
void sendTouch(int phase, intptr_t id, float x, float y) {
    Director* director = Director::getInstanceIfExists();
    GLView* view = director ? director->getOpenGLView() : nullptr;
    if (!view) return;
    if (phase == 0) {
        view->handleTouchesBegin(1, &id, &x, &y);
    } else if (phase == 1) {
        view->handleTouchesMove(1, &id, &x, &y);
    } else {
        view->handleTouchesEnd(1, &id, &x, &y);
    }
}

intptr_t newTouchId() {
    // The generator is reseeded from the current time in seconds on every call, so two calls
    // within the same second return the same id.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return static_cast<intptr_t>(std::rand());
}

const char* const kDirectorHelp =
    "available director directives:\n"
    "\tpause, pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU consumption\n"
    "\tend, exit this app.\n"
    "\tresume, resume all scheduled timers\n"
    "\tstop, Stops the animation. Nothing will be drawn.\n"
    "\tstart, Restart the animation again, Call this function only if [director stop] was called earlier\n";

const char* const kTouchHelp =
    "available touch directives:\n"
    "\ttap x y: simulate touch tap at (x,y)\n"
    "\tswipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).\n";
}  // namespace

// Each callback captures this console, so the table is valid only while this object exists.
Console::Console() {
    using namespace std::placeholders;
    addCommand("allocator", "Display allocator diagnostics for all allocators",
               std::bind(&Console::commandAllocator, this, _1, _2));
    addCommand("config", "Print the Configuration object", std::bind(&Console::commandConfig, this, _1, _2));
    addCommand("debugmsg", "Whether or not to forward the debug messages on the console. Args: [on | off]",
               std::bind(&Console::commandDebugMsg, this, _1, _2));
    addCommand("exit", "Close connection to the console", std::bind(&Console::commandExit, this, _1, _2));
    addCommand("fileutils", "Flush or print the FileUtils info. Args: [flush | ] ",
               std::bind(&Console::commandFileUtils, this, _1, _2));
    addCommand("fps", "Turn on / off the FPS. Args: [on | off] ", std::bind(&Console::commandFps, this, _1, _2));
    addCommand("help", "Print this message", std::bind(&Console::commandHelp, this, _1, _2));
    addCommand("projection", "Change or print the current projection. Args: [2d | 3d]",
               std::bind(&Console::commandProjection, this, _1, _2));
    addCommand("resolution", "Change or print the window resolution. Args: [width height resolution_policy | ]",
               std::bind(&Console::commandResolution, this, _1, _2));
    addCommand("scenegraph", "Print the scene graph", std::bind(&Console::commandSceneGraph, this, _1, _2));
    addCommand("texture", "Flush or print the TextureCache info. Args: [flush | ] ",
               std::bind(&Console::commandTextures, this, _1, _2));
    addCommand("director", "director commands, type -h or [director help] to list supported directives",
               std::bind(&Console::commandDirector, this, _1, _2));
    addCommand("touch", "simulate touch event via console, type -h or [touch help] to list supported directives",
               std::bind(&Console::commandTouch, this, _1, _2));
    addCommand("upload", "upload file. Args: [filename base64_encoded_data]",
               std::bind(&Console::commandUpload, this, _1, _2));
    addCommand("version", "print version string ", std::bind(&Console::commandVersion, this, _1, _2));

    // The writable folder is read once here, and uploads are written inside it.
    _writablePath = FileUtils::getInstance()->getWritablePath();
}

Console::~Console() {
    // Leaving the log sink first stops other threads from logging into a console that is being
    // destroyed. A running worker thread is then asked to end and is joined.
    uninstall(this);
    if (_running) {
        _endThread = true;
        if (_thread.joinable()) _thread.join();
    }
}

void Console::addCommand(const std::string& name, const std::string& help,
                         std::function<void(int, const std::string&)> callback) {
    // Assigning by name replaces any earlier entry with the same name. The map keeps commands
    // sorted by name, which is the order help prints them in.
    _commands[name] = Command{name, help, std::move(callback)};
}

void Console::log(const char* text) {
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    // While forwarding is off the line is discarded, not queued for later.
    if (_sendDebugStrings) _debugStrings.emplace_back(text);
}

void Console::setSendDebugStrings(bool send) {
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    _sendDebugStrings = send;
}

std::vector<std::string> Console::takeDebugStrings() {
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    std::vector<std::string> taken;
    // Swapping under the lock hands every queued line to the caller and leaves the buffer empty in
    // one step, so no line is lost or taken twice.
    taken.swap(_debugStrings);
    return taken;
}

void Console::logToInstalled(const char* text) {
    std::lock_guard<std::mutex> lock(installedMutex);
    if (installedConsole) installedConsole->log(text);
}

void Console::install(Console* console) {
    // The log sits below the console and cannot call it; it calls whatever sink is set.
    setLogSink(&Console::logToInstalled);
    std::lock_guard<std::mutex> lock(installedMutex);
    installedConsole = console;
}

void Console::uninstall(Console* console) {
    std::lock_guard<std::mutex> lock(installedMutex);
    // Only the console that is currently installed clears the slot, so removing a stale console
    // leaves a newer one in place.
    if (installedConsole == console) installedConsole = nullptr;
}

// ---- Commands

void Console::commandAllocator(int fd, const std::string&) {
    // Always reports that diagnostics are unavailable and ignores the arguments.
    sendFormatted(fd,
                  "allocator diagnostics not available. GE_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in geConfig");
}

void Console::commandConfig(int fd, const std::string&) {
    // The configuration is read on the main thread, and the prompt is sent from there because that
    // reply arrives after the command has returned.
    onMainThread([fd] {
        sendFormatted(fd, "%s", Configuration::getInstance()->getInfo().c_str());
        sendText(fd, "> ");
    });
}

void Console::commandDebugMsg(int fd, const std::string& args) {
    if (args == "on" || args == "off") {
        // The change takes effect at once on the calling thread; it is made under the buffer lock.
        setSendDebugStrings(args == "on");
    } else {
        sendFormatted(fd, "Debug message is: %s\n", isSendDebugStrings() ? "on" : "off");
    }
}

void Console::commandExit(int fd, const std::string&) {
    // Forgets the client in both containers, then closes its descriptor.
    _readSet.erase(fd);
    for (auto it = _fds.begin(); it != _fds.end();) {
        // Every copy of fd is removed from the list; erase returns the next position, so the loop
        // neither skips nor revisits an element.
        it = (*it == fd) ? _fds.erase(it) : it + 1;
    }
    host::closeDescriptor(fd);
}

void Console::commandFileUtils(int fd, const std::string& args) {
    if (args == "flush") {
        FileUtils::getInstance()->purgeCachedEntries();
    } else if (args.empty()) {
        onMainThread([fd] {
            FileUtils* files = FileUtils::getInstance();
            sendText(fd, "\nSearch Paths:\n");
            for (const auto& path : files->getSearchPaths()) sendFormatted(fd, "%s\n", path.c_str());
            sendText(fd, "\nResolution Order:\n");
            for (const auto& dir : files->getSearchResolutionsOrder()) sendFormatted(fd, "%s\n", dir.c_str());
            sendText(fd, "\nWriteble Path:\n");
            sendFormatted(fd, "%s\n", files->getWritablePath().c_str());
            sendText(fd, "\nFull Path Cache:\n");
            for (const auto& entry : files->getFullPathCache()) {
                sendFormatted(fd, "%s -> %s\n", entry.first.c_str(), entry.second.c_str());
            }
            sendText(fd, "> ");
        });
    } else {
        sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: 'flush' or nothing", args.c_str());
    }
}

void Console::commandFps(int fd, const std::string& args) {
    if (args == "on" || args == "off") {
        const bool on = args == "on";
        // Switching FPS on or off is deferred to the main thread. Reading the state happens here
        // and reports off when no director exists.
        onMainThread([on] { Director::getInstance()->setDisplayStats(on); });
    } else {
        Director* director = Director::getInstanceIfExists();
        sendFormatted(fd, "FPS is: %s\n", director && director->isDisplayStats() ? "on" : "off");
    }
}

void Console::commandHelp(int fd, const std::string&) {
    sendText(fd, "\nAvailable commands:\n");
    for (const auto& entry : _commands) {
        const Command& command = entry.second;
        sendFormatted(fd, "\t%s", command.name.c_str());
        // Tabs assume a width of eight and line the help text up in one column. A 4-letter name
        // gets 3 tabs and a 10-letter name gets 2; a name of 32 or more letters gets none.
        const long tabs = 3 - static_cast<long>(command.name.size() / 8);
        for (long i = 0; i < tabs; ++i) sendText(fd, "\t");
        sendFormatted(fd, "%s\n", command.help.c_str());
    }
}

void Console::commandProjection(int fd, const std::string& args) {
    if (args == "2d" || args == "3d") {
        const auto projection = args == "2d" ? Director::Projection::_2D : Director::Projection::_3D;
        onMainThread([projection] { Director::getInstance()->setProjection(projection); });
    } else if (args.empty()) {
        // Stays "unknown" when there is no director.
        const char* name = "unknown";
        if (Director* director = Director::getInstanceIfExists()) {
            switch (director->getProjection()) {
                case Director::Projection::_2D:
                    name = "2d";
                    break;
                case Director::Projection::_3D:
                    name = "3d";
                    break;
                case Director::Projection::CUSTOM:
                    name = "custom";
                    break;
            }
        }
        sendFormatted(fd, "Current projection: %s\n", name);
    } else {
        sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: '2d' or '3d'\n", args.c_str());
    }
}

void Console::commandResolution(int fd, const std::string& args) {
    if (!args.empty()) {
        int width = 0;
        int height = 0;
        int policy = 0;
        // Only a complete, usable triple changes the view.
        if (std::sscanf(args.c_str(), "%d %d %d", &width, &height, &policy) != 3 || width <= 0 || height <= 0 ||
            policy < static_cast<int>(ResolutionPolicy::EXACT_FIT) ||
            policy >= static_cast<int>(ResolutionPolicy::UNKNOWN)) {
            // Policy must lie from EXACT_FIT up to, but not including, UNKNOWN, compared as
            // integers. Example: "1024 768" scans only two values and is rejected without any
            // answer.
            return;
        }
        onMainThread([width, height, policy] {
            if (GLView* view = Director::getInstance()->getOpenGLView()) {
                view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                              static_cast<ResolutionPolicy>(policy));
            }
        });
        return;
    }
    Director* director = Director::getInstanceIfExists();
    GLView* view = director ? director->getOpenGLView() : nullptr;
    // Printing needs both a director and a view; otherwise nothing is sent.
    if (!view) return;
    const Size points = view->getFrameSize();
    // Pixel size is the point size times the content scale factor, truncated to whole numbers.
    // Example: 480 x 320 points at scale 2 print as 960 x 640 pixels.
    const float scale = director->getContentScaleFactor();
    const Size design = view->getDesignResolutionSize();
    const Rect visible = view->getVisibleRect();
    sendFormatted(fd,
                  "Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design resolution)\n"
                  "Resolution Policy: %d\nVisible Rect:\n\torigin: %d x %d\n\tsize: %d x %d\n",
                  static_cast<int>(points.width), static_cast<int>(points.height),
                  static_cast<int>(points.width * scale), static_cast<int>(points.height * scale),
                  static_cast<int>(design.width), static_cast<int>(design.height),
                  static_cast<int>(view->getResolutionPolicy()), static_cast<int>(visible.origin.x),
                  static_cast<int>(visible.origin.y), static_cast<int>(visible.size.width),
                  static_cast<int>(visible.size.height));
}

void Console::commandSceneGraph(int fd, const std::string&) {
    onMainThread([fd] {
        sendText(fd, "\n");
        int total = 0;
        // Without a running scene the total stays 0.
        if (Scene* scene = Director::getInstance()->getRunningScene()) total = printSceneGraph(fd, scene, 0);
        sendFormatted(fd, "Total Nodes: %d\n", total);
        sendText(fd, "> ");
    });
}

void Console::commandTextures(int fd, const std::string& args) {
    if (args == "flush") {
        onMainThread([] {
            if (TextureCache* cache = Director::getInstance()->getTextureCache()) cache->removeAllTextures();
        });
    } else if (args.empty()) {
        onMainThread([fd] {
            TextureCache* cache = Director::getInstance()->getTextureCache();
            // A missing cache prints an empty info string before the prompt.
            sendFormatted(fd, "%s", cache ? cache->getCachedTextureInfo().c_str() : "");
            sendText(fd, "> ");
        });
    } else {
        sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: 'flush' or nothing", args.c_str());
    }
}

void Console::commandDirector(int fd, const std::string& args) {
    Director* director = Director::getInstanceIfExists();
    if (args == "help" || args == "-h") {
        sendText(fd, kDirectorHelp);
    } else if (!director) {
        return;
    } else if (args == "pause") {
        // pause and stop are deferred to the main thread, while resume, start and end call the
        // director directly from the calling thread. An unknown directive matches no branch and
        // sends nothing.
        onMainThread([] { Director::getInstance()->pause(); });
    } else if (args == "resume") {
        director->resume();
    } else if (args == "stop") {
        onMainThread([] { Director::getInstance()->stopAnimation(); });
    } else if (args == "start") {
        director->startAnimation();
    } else if (args == "end") {
        director->end();
    }
}

void Console::commandTouch(int fd, const std::string& args) {
    if (args == "help" || args == "-h") {
        sendText(fd, kTouchHelp);
        return;
    }
    const std::vector<std::string> words = splitAtSpaces(args);
    // Only "tap x y" and "swipe x1 y1 x2 y2" are accepted, and every number must read fully.
    // Anything else reaches the error line at the end.
    if (!words.empty() && words[0] == "tap" && words.size() == 3) {
        float x = 0;
        float y = 0;
        if (readFloat(words[1], &x) && readFloat(words[2], &y)) {
            // A fresh id for each gesture pairs that gesture's begin, moves and end.
            _touchId = newTouchId();
            const intptr_t id = _touchId;
            onMainThread([id, x, y] {
                // A tap is a begin followed at once by an end at the same point, queued as one
                // main-thread task.
                sendTouch(0, id, x, y);
                sendTouch(2, id, x, y);
            });
            return;
        }
    } else if (!words.empty() && words[0] == "swipe" && words.size() == 5) {
        float x1 = 0;
        float y1 = 0;
        float x2 = 0;
        float y2 = 0;
        if (readFloat(words[1], &x1) && readFloat(words[2], &y1) && readFloat(words[3], &x2) &&
            readFloat(words[4], &y2)) {
            _touchId = newTouchId();
            const intptr_t id = _touchId;
            onMainThread([id, x1, y1] { sendTouch(0, id, x1, y1); });

            // One unit at a time along the longer axis; the shorter axis takes its share
            // of what is still to go, so the path ends on (x2, y2).
            float x = x1;
            float y = y1;
            float dx = std::fabs(x1 - x2);
            float dy = std::fabs(y1 - y2);
            const float stepX = x1 < x2 ? 1.0f : -1.0f;
            const float stepY = y1 < y2 ? 1.0f : -1.0f;
            // Example: from (0, 0) to (4, 2), dx 4 exceeds dy 2, so x steps by 1 while y takes a
            // share of 2/4 = 0.5. Moves go to (1, 0.5), (2, 1) and (3, 1.5). dx is then 1, so the
            // loop stops, and the end touch lands on (4, 2).
            if (dx > dy) {
                while (dx > 1) {
                    const float share = dy / dx;
                    x += stepX;
                    y += stepY * share;
                    dx -= 1;
                    dy -= share;
                    // Each intermediate point becomes its own move task, queued after the begin
                    // task.
                    onMainThread([id, x, y] { sendTouch(1, id, x, y); });
                }
            } else {
                // Equal distances, including a zero-length swipe, take this branch. When dy is 1
                // or less, no move is sent, only the begin and the end.
                while (dy > 1) {
                    const float share = dx / dy;
                    y += stepY;
                    x += stepX * share;
                    dy -= 1;
                    dx -= share;
                    onMainThread([id, x, y] { sendTouch(1, id, x, y); });
                }
            }
            onMainThread([id, x2, y2] { sendTouch(2, id, x2, y2); });
            return;
        }
    }
    sendText(fd, "touch: invalid arguments.\n");
}

void Console::commandUpload(int fd, const std::string&) {
    std::string name;
    // The file name is read byte by byte up to the first space, a failed read or the length limit.
    // The parsed argument text is not used.
    char c = 0;
    while (name.size() < kMaxUploadNameLength && host::readByte(fd, &c) && c != ' ') name += c;

    // Only a plain name inside the writable folder: no separators, drive or device marks.
    static const char kForbidden[] = ":/\\?%*<>\"|\r\n\t";
    // Any of these characters in the name refuses the upload before a file is created. The length
    // passed leaves out the array's terminating null.
    if (name.find_first_of(kForbidden, 0, sizeof kForbidden - 1) != std::string::npos) {
        sendText(fd, "upload: invalid file name!\n");
        return;
    }
    // Opening with "wb" creates or truncates the file in the writable folder.
    FILE* file = std::fopen((_writablePath + name).c_str(), "wb");
    if (!file) {
        sendText(fd, "can't create file!\n");
        return;
    }
    for (;;) {
        unsigned char group[4];
        int got = 0;
        while (got < 4 && host::readByte(fd, &c) && c != '\n') group[got++] = static_cast<unsigned char>(c);
        if (got < 4) break;  // an incomplete last group is dropped
        unsigned char bytes[4];
        ssize_t length = 0;
        // Each complete group is decoded on its own into at most four bytes of buffer. A group
        // that fails to decode writes nothing, and reading continues.
        if (base64DecodeToBuffer(group, 4, bytes, sizeof bytes, &length) != 0) length = 0;
        if (length > 0) std::fwrite(bytes, 1, static_cast<size_t>(length), file);
    }
    // The file is closed after the first short group, so the upload ends at a newline or when
    // input runs out.
    std::fclose(file);
}

void Console::commandVersion(int fd, const std::string&) {
    sendFormatted(fd, "%s\n", engineVersion());
}

}  // namespace ge
