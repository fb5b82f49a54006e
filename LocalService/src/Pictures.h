// Demo pictures drawn with Cairo and kept under the service's home.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace plumet::service {

// The pixel size a PNG's header gives (the signature, then the IHDR chunk, which comes first);
// false for bytes that start no PNG. Read before decoding, so a picture too large is refused
// without its pixels ever being allocated.
bool pngHeaderSize(const std::string& bytes, int& width, int& height);

// A coloured tile with a label, as PNG bytes.
std::string renderTilePng(int width, int height, int seed, const std::string& label);

// Sets up, once per process, the fonts the labels are drawn with. Fontconfig builds itself on its first
// use and does not survive an allocation that fails midway: built at the start, a burst of requests
// short of memory cannot find it half made.
void prepareLabels();

// The picture at a web-host path ("product/7", "banner/2", "store/15", "ic_launcher"), drawn on first use and
// stored under `dir`. nullopt for a path that names no picture.
std::optional<std::string> demoPicture(const std::filesystem::path& dir, const std::string& kind, const std::string& id);

// The picture as stored by an earlier demoPicture(), without drawing it; nullopt when there is none yet.
std::optional<std::string> storedPicture(const std::filesystem::path& dir, const std::string& kind, const std::string& id);

// Draws pictures asked for the first time on a thread of its own, a few waiting at most, so that a burst
// of them holds none of the threads that answer everything else.
class PictureQueue {
public:
    using Picture = std::optional<std::string>;
    PictureQueue(std::filesystem::path dir, size_t capacity);
    ~PictureQueue();
    PictureQueue(const PictureQueue&) = delete;
    PictureQueue& operator=(const PictureQueue&) = delete;

    // The picture once drawn (demoPicture()); nullopt when too many wait already. After stop() the
    // future holds no value (std::future_error).
    std::optional<std::future<Picture>> draw(const std::string& kind, const std::string& id);
    void stop();

private:
    void run();

    const std::filesystem::path dir_;
    const size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<Picture()>> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace plumet::service
