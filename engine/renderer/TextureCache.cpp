/*
 * Keeps one Texture2D per resolved file path (or caller key) in _textures, holding one reference
 * to each, and fills the map three ways. addImage decodes and uploads on the calling thread.
 * addImages decodes a batch on short-lived worker threads while the caller uploads the results in
 * order. addImageAsync queues a request for one long-lived loader thread, whose decoded Image
 * comes back through the response queue to addImageAsyncCallBack, which the scheduler runs on the
 * main thread to make the texture and call the callback. The first async request creates the
 * loader thread and both queues; waitForQuit stops the thread and frees the request queue, and the
 * destructor frees any results still left.
 */
#include "renderer/TextureCache.h"

#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace ge {

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() {
    // A loader still running would outlive its queues: stop it first.
    if (_loadingThread) waitForQuit();
    // Each entry holds the single reference the cache took when the texture was stored.
    for (auto& entry : _textures) entry.second->release();
    _textures.clear();
    delete _loadingThread;
    // Results that were never completed still own their request and decoded image; their callbacks
    // are not run.
    if (_responseQueue) {
        for (AsyncResult* result : *_responseQueue) {
            if (result->image) result->image->release();
            delete result->request;
            delete result;
        }
        delete _responseQueue;
    }
}

std::string TextureCache::getDescription() const {
    char text[64];
    // The count is cast to int for %d, and the 64-byte buffer fits the fixed text with any int.
    std::snprintf(text, sizeof(text), "<TextureCache | Number of textures = %d>", static_cast<int>(_textures.size()));
    return text;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    // Lookup is by resolved path, so two spellings of the same file share one entry; an
    // unresolvable path returns null without touching the cache.
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) return nullptr;
    auto found = _textures.find(fullPath);
    if (found != _textures.end()) return found->second;

    // The image is only needed for the upload, and it is released on every path below, whether the
    // upload succeeds or fails.
    Image* image = new (std::nothrow) Image();
    if (!image) return nullptr;
    if (!image->initWithImageFile(fullPath)) {
        image->release();
        return nullptr;
    }
    Texture2D* texture = new (std::nothrow) Texture2D();
    if (texture && !texture->initWithImage(image)) {
        // Never kept or handed out as if it were good.
        ge::log("TextureCache: cannot make a texture of \"%s\"", fullPath.c_str());
        texture->release();
        texture = nullptr;
    }
    if (texture) _textures[fullPath] = texture;  // the creation reference is the cache's
    image->release();
    // The caller gets no reference of its own: the pointer rests only on the cache's, which
    // removeTextureForKey or removeAllTextures releases.
    return texture;
}

std::vector<Texture2D*> TextureCache::addImages(const std::vector<std::string>& paths) {
    // Results line up with the input paths; an entry stays null for an unresolved path or a failed
    // load.
    std::vector<Texture2D*> textures(paths.size(), nullptr);
    // Paths are resolved here: the file service's cache belongs to this thread.
    std::vector<std::string> fullPaths(paths.size());
    // Indices into paths of the files not yet cached, in input order; slot k below belongs to
    // paths[toDecode[k]], and a file named twice is listed twice because the map only changes
    // during uploads.
    std::vector<size_t> toDecode;
    for (size_t i = 0; i < paths.size(); ++i) {
        fullPaths[i] = FileUtils::getInstance()->fullPathForFilename(paths[i]);
        if (fullPaths[i].empty()) continue;
        auto found = _textures.find(fullPaths[i]);
        if (found != _textures.end()) {
            textures[i] = found->second;
        } else {
            toDecode.push_back(i);
        }
    }
    // With nothing to decode, no threads are started.
    if (toDecode.empty()) return textures;

    // Decoded images wait here for their upload; a worker takes the next file
    // only while fewer than kAhead decoded images wait, which bounds the memory.
    constexpr size_t kAhead = 3;
    // Filled by the worker that took file k; done is set even when decoding failed and image is
    // null, so the uploader never waits forever on a bad file.
    struct Slot {
        Image* image = nullptr;
        bool done = false;
    };
    // The decoded images give their pixels back to it when released (each one
    // before this function returns), and the next decode reuses them.
    Image::PixelRecycler recycler;
    std::vector<Slot> slots(toDecode.size());
    // The mutex guards next, uploaded and every slot; changed is signalled after each decode and
    // each upload, waking both sides.
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;      // the next file a worker takes
    size_t uploaded = 0;  // files uploaded so far
    auto work = [&] {
        for (;;) {
            size_t k;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // A worker waits until it may run ahead. With kAhead 3 and nothing uploaded, files
                // 0, 1 and 2 may be taken, and file 3 waits until uploaded becomes 1. A worker
                // also wakes once every file is taken, so that it can exit.
                changed.wait(lock, [&] { return next >= slots.size() || next < uploaded + kAhead; });
                if (next >= slots.size()) return;
                k = next++;
            }
            // Decoding runs outside the lock so that workers decode in parallel; a failed
            // allocation or decode leaves a null image.
            Image* image = new (std::nothrow) Image();
            if (image) image->setPixelRecycler(&recycler);
            if (image && !image->initWithImageFileThreadSafe(fullPaths[toDecode[k]])) {
                image->release();
                image = nullptr;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                slots[k].image = image;
                slots[k].done = true;
            }
            changed.notify_all();
        }
    };
    // Example: 10 files on 8 hardware threads give min(10, 3, 8) = 3 workers, and a single file
    // gets 1. A hardware_concurrency of 0 counts as 1.
    const size_t workers = std::min<size_t>({toDecode.size(), kAhead, std::max(1u, std::thread::hardware_concurrency())});
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers; ++w) threads.emplace_back(work);
    // Uploads run on this thread strictly in file order, each waiting for its own slot even when
    // later files finished decoding first.
    for (size_t k = 0; k < slots.size(); ++k) {
        Image* image = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return slots[k].done; });
            image = slots[k].image;
        }
        const size_t i = toDecode[k];
        // A file named twice is uploaded once.
        auto found = _textures.find(fullPaths[i]);
        if (found != _textures.end()) {
            textures[i] = found->second;
        } else if (image) {
            Texture2D* texture = new (std::nothrow) Texture2D();
            if (texture && !texture->initWithImage(image)) {
                ge::log("TextureCache: cannot make a texture of \"%s\"", fullPaths[i].c_str());
                texture->release();
                texture = nullptr;
            }
            if (texture) _textures[fullPaths[i]] = texture;  // the creation reference is the cache's
            textures[i] = texture;
        }
        // Freed once uploaded.
        if (image) image->release();
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Raising uploaded lets a waiting worker take the file kAhead places further on.
            uploaded = k + 1;
        }
        changed.notify_all();
    }
    // By now every file has been taken, so each worker's wait sees next >= slots.size() and
    // returns; the workers use these locals by reference, so they must be joined before returning.
    for (std::thread& thread : threads) thread.join();
    return textures;
}

Texture2D* TextureCache::addImageForKey(Image* image, const std::string& key) {
    // A null image or an empty key gives null, and an existing entry under the key wins without
    // the image being used.
    if (!image || key.empty()) return nullptr;
    auto found = _textures.find(key);
    if (found != _textures.end()) return found->second;
    Texture2D* texture = new (std::nothrow) Texture2D();
    if (!texture) return nullptr;
    if (!texture->initWithImage(image)) {
        ge::log("TextureCache: cannot make a texture for key \"%s\"", key.c_str());
        texture->release();
        return nullptr;
    }
    _textures[key] = texture;
    // The returned texture also carries an autoreleased reference, so it stays alive through the
    // current pool even if its entry is removed.
    texture->retain();
    texture->autorelease();
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    auto found = _textures.find(key);
    // The key is tried as given first and then as a resolved file path, so both full paths and the
    // short names once passed to addImage find the texture.
    if (found == _textures.end()) found = _textures.find(FileUtils::getInstance()->fullPathForFilename(key));
    return found == _textures.end() ? nullptr : found->second;
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto found = _textures.find(key);
    if (found == _textures.end()) found = _textures.find(FileUtils::getInstance()->fullPathForFilename(key));
    if (found == _textures.end()) return;
    // Only the cache's reference is dropped, so holders that retained the texture keep it alive.
    found->second->release();
    _textures.erase(found);
}

void TextureCache::removeAllTextures() {
    for (auto& entry : _textures) entry.second->release();
    _textures.clear();
}

std::string TextureCache::getCachedTextureInfo() const {
    std::string info;
    char line[4096];
    uint32_t totalBytes = 0;
    for (const auto& [key, texture] : _textures) {
        const uint32_t bpp = texture->getBitsPerPixelForFormat();
        const uint32_t bytes =
            static_cast<uint32_t>(texture->getPixelsWide()) * static_cast<uint32_t>(texture->getPixelsHigh()) * bpp / 8;
        totalBytes += bytes;
        std::snprintf(
            line, sizeof(line), "\"%s\" rc=%lu id=%lu %lu x %lu @ %ld bpp => %lu KB\n", key.c_str(),
            static_cast<unsigned long>(texture->getReferenceCount()), static_cast<unsigned long>(texture->getName()),
            static_cast<unsigned long>(texture->getPixelsWide()), static_cast<unsigned long>(texture->getPixelsHigh()),
            static_cast<long>(bpp), static_cast<unsigned long>(bytes / 1024));
        info += line;
    }
    std::snprintf(line, sizeof(line), "TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n",
                  static_cast<long>(_textures.size()), static_cast<unsigned long>(totalBytes / 1024),
                  totalBytes / (1024.0 * 1024.0));
    info += line;
    return info;
}

void TextureCache::addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback) {
    // The path is resolved here on the main thread, so the loader only ever sees the resolved
    // form.
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    // Still queued, so that its callback runs (with null) like any failed load.
    if (fullPath.empty()) ge::log("TextureCache: no file \"%s\" to load", path.c_str());
    auto found = _textures.find(fullPath);
    // For an already cached file, the callback runs at once on this thread, and no request is
    // queued or counted.
    if (found != _textures.end()) {
        if (callback) callback(found->second);
        return;
    }
    // The first async request creates the thread and queues lazily, as does the first request
    // after waitForQuit has torn the thread down.
    if (!_loadingThread) {
        if (!_requestQueue) _requestQueue = new std::deque<AsyncRequest*>();
        if (!_responseQueue) _responseQueue = new std::deque<AsyncResult*>();
        _needQuit = false;
        _loadingThread = new std::thread(&TextureCache::loadImages, this);
    }
    // The completion step is scheduled only while requests are pending: _asyncRefCount counts
    // queued requests, and the step unschedules itself when the count drops back to 0.
    if (_asyncRefCount == 0) {
        DirectorServices::get()->getScheduler()->schedule(
            static_cast<SEL_SCHEDULE>(&TextureCache::addImageAsyncCallBack), this, 0, false);
    }
    ++_asyncRefCount;
    // The request keeps a copy of the callback and is freed together with its result by the
    // completion step or by the destructor.
    auto* request = new AsyncRequest{fullPath, callback};
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        _requestQueue->push_back(request);
    }
    // The lock is already released, so the woken loader can take the queue at once.
    _sleepCondition.notify_one();
}

void TextureCache::loadImages() {
    for (;;) {
        AsyncRequest* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(_requestMutex);
            // The predicate is checked under the mutex that guards the queue: a
            // request pushed between the check and the wait cannot be missed.
            _sleepCondition.wait(lock, [this] { return _needQuit || !_requestQueue->empty(); });
            // The queue is empty only when the loader was woken to quit, so every pending request
            // is drained before the thread exits.
            if (_requestQueue->empty()) break;
            request = _requestQueue->front();
            _requestQueue->pop_front();
        }
        // Whether the texture exists is left to the main thread, which owns the
        // map; here only a result already queued for the same file saves a decode.
        // Only resolved (absolute) paths are read here: resolving touches the file
        // service's cache, which belongs to the main thread.
        bool decode = !request->fullPath.empty();
        if (decode) {
            std::lock_guard<std::mutex> lock(_responseMutex);
            // Example: two requests for a.png. While the first one's result is still queued, the
            // second queues a result with no image, and the completion step, taking results in
            // order, finds the texture the first one made.
            for (AsyncResult* queued : *_responseQueue)
                if (queued->request->fullPath == request->fullPath) decode = false;
        }
        Image* image = nullptr;
        if (decode) {
            image = new (std::nothrow) Image();
            if (image && !image->initWithImageFileThreadSafe(request->fullPath)) {
                image->release();
                image = nullptr;
            }
        }
        // A failed decode still reaches the completion step, which finishes the request.
        auto* result = new AsyncResult{request, image};
        // Held only to the end of this iteration; the completion step pops results under the same
        // mutex.
        std::lock_guard<std::mutex> lock(_responseMutex);
        _responseQueue->push_back(result);
    }
}

void TextureCache::addImageAsyncCallBack(float) {
    AsyncResult* result = nullptr;
    {
        std::lock_guard<std::mutex> lock(_responseMutex);
        // Called while the loader is still decoding, it returns without touching the count.
        if (!_responseQueue || _responseQueue->empty()) return;
        result = _responseQueue->front();
        _responseQueue->pop_front();
    }
    AsyncRequest* request = result->request;
    Texture2D* texture = nullptr;
    // A texture cached in the meantime, by addImage or by an earlier result for the same file, is
    // used instead of uploading again.
    auto found = _textures.find(request->fullPath);
    if (found != _textures.end()) {
        texture = found->second;
    } else if (result->image) {
        texture = new (std::nothrow) Texture2D();
        if (texture && texture->initWithImage(result->image)) {
            _textures[request->fullPath] = texture;
            // As in addImageForKey, the texture handed to the callback also carries an
            // autoreleased reference.
            texture->retain();
            texture->autorelease();
        } else if (texture) {
            ge::log("TextureCache: cannot make a texture of \"%s\"", request->fullPath.c_str());
            texture->release();
            texture = nullptr;
        }
    }
    // Runs with null for a missing file, a failed decode or upload, or a skipped decode when the
    // same file's earlier result made no texture.
    if (request->callback) request->callback(texture);
    if (result->image) result->image->release();
    delete request;
    delete result;

    // Each call completes one result, so n pending requests take at least n frames.
    if (--_asyncRefCount == 0) {
        DirectorServices::get()->getScheduler()->unschedule(
            static_cast<SEL_SCHEDULE>(&TextureCache::addImageAsyncCallBack), this);
    }
}

void TextureCache::unbindImageAsync(const std::string& path) {
    // Only results already in the response queue are affected; their textures are still made and
    // cached, but no callback runs, and only the first matching result is unbound.
    std::lock_guard<std::mutex> lock(_responseMutex);
    if (!_responseQueue || _responseQueue->empty()) return;
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    for (AsyncResult* result : *_responseQueue) {
        if (result->request->fullPath == fullPath) {
            result->request->callback = nullptr;
            break;
        }
    }
}

void TextureCache::unbindAllImageAsync() {
    std::lock_guard<std::mutex> lock(_responseMutex);
    if (!_responseQueue) return;
    for (AsyncResult* result : *_responseQueue) result->request->callback = nullptr;
}

void TextureCache::waitForQuit() {
    {
        // needQuit is set under the request mutex so that the loader's wait predicate cannot miss
        // it.
        std::lock_guard<std::mutex> lock(_requestMutex);
        _needQuit = true;
    }
    _sleepCondition.notify_one();
    if (_loadingThread && _loadingThread->joinable()) _loadingThread->join();
    delete _loadingThread;
    _loadingThread = nullptr;
    // The loader drained its requests before leaving; their results wait for the completion step.
    delete _requestQueue;
    _requestQueue = nullptr;
}

}  // namespace ge
