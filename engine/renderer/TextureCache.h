#pragma once

#include "foundation/Ref.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ge {

class Image;
class Texture2D;

// Textures by image path, so that everything naming one file shares one GL
// texture. Loads on the main thread, or decodes on one loader thread and makes
// the texture on the main thread through a per-frame scheduler callback.
class TextureCache : public Ref {
  public:
    TextureCache();
    ~TextureCache() override;

    virtual std::string getDescription() const;

    // The texture of the file, loaded once per full path; null when the file is
    // missing, cannot be decoded or cannot be uploaded (nothing is cached then).
    Texture2D* addImage(const std::string& path);
    // The textures of several files at once: decoded on worker threads while
    // this thread uploads each as soon as it is decoded, in order. The same as
    // addImage on each path in turn (null entries for the ones that fail), only
    // sooner; at most a few decoded images wait for their upload at a time.
    std::vector<Texture2D*> addImages(const std::vector<std::string>& paths);
    // The texture of an already decoded image under the caller's key.
    Texture2D* addImageForKey(Image* image, const std::string& key);
    Texture2D* getTextureForKey(const std::string& key) const;
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    std::string getCachedTextureInfo() const;

    // Decodes on the loader thread; the callback runs on the main thread with the
    // texture, or with null when the file could not be loaded.
    virtual void addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback);
    virtual void unbindImageAsync(const std::string& path);
    virtual void unbindAllImageAsync();
    // Stops the loader thread after the requests it holds.
    void waitForQuit();

    // The main-thread completion step, run every frame while requests are pending.
    void addImageAsyncCallBack(float dt);

  private:
    struct AsyncRequest {
        std::string fullPath;
        std::function<void(Texture2D*)> callback;
    };
    struct AsyncResult {
        AsyncRequest* request;
        Image* image;  // null when decoding failed or was not needed
    };

    void loadImages();

    std::thread* _loadingThread = nullptr;
    std::deque<AsyncRequest*>* _requestQueue = nullptr;
    std::deque<AsyncResult*>* _responseQueue = nullptr;
    // Guards the request queue and needQuit; the loader waits on the condition with it.
    std::mutex _requestMutex;
    std::mutex _responseMutex;
    std::condition_variable _sleepCondition;
    bool _needQuit = false;
    int _asyncRefCount = 0;
    std::unordered_map<std::string, Texture2D*> _textures;
};

}  // namespace ge
