#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include "Net/HTTPExchange.h"

extern const char* const ImageLoaderErrorDomain;
// The bytes came but the decoder made nothing of them (no picture, or one too large to decode).
inline constexpr int64_t ImageLoaderUndecodableErrorType = 1000;
// The picture is longer than a download may be (images.max_download_bytes): it was ended, not kept.
inline constexpr int64_t ImageLoaderTooLargeErrorType = 1001;
// A download's bound when the settings give none.
inline constexpr size_t kImageDefaultMaxDownloadBytes = 8u << 20;

// A picture's compressed bytes: one copy, shared by the cache, the decoded picture and every delivery.
using ImageBytes = std::shared_ptr<const std::string>;

// Either the picture's bytes or why there are none.
struct ImageLoadResult {
    ImageBytes bytes;
    std::optional<NetError> error;
    // What the decoder made of the bytes (nullptr without a decoder or when they do not decode).
    std::shared_ptr<void> decoded;
};

// A decoded picture.
struct ImageLoaderDecoded {
    std::shared_ptr<void> object;
};

// Remote pictures with a memory cache and a disk cache in the sandbox's Caches folder.
// Downloads and disk reads happen on the network thread; every completion runs on the main
// run loop, and only while its owner (when one is given) is still alive.
class ImageLoader {
public:
    using Completion = std::function<void(const ImageLoadResult&)>;
    using Decoder = std::function<ImageLoaderDecoded(const ImageBytes& bytes)>;
    static ImageLoader& shared();

    // Decodes bytes as they enter the memory cache (on the network thread for loads), so the
    // main thread gets a ready picture and one address keeps one decoded object while cached.
    // With a decoder, bytes it makes nothing of are a failed download: nothing of them is kept.
    void setDecoder(Decoder decoder);

    void load(const std::string& url, std::weak_ptr<const void> owner, Completion completion);
    void load(const std::string& url, Completion completion);

    // Memory cache only: cheap enough for drawing a cell.
    ImageBytes memoryCachedBytes(const std::string& url) const;
    std::shared_ptr<void> memoryCachedDecoded(const std::string& url) const;
    // Memory, then disk.
    ImageBytes cachedBytes(const std::string& url);
    // The disk cache file of a URL: Caches/ImageCache/<MD5 of the URL>.
    static std::string cachePathForURL(const std::string& url);
    static std::string cacheKeyForURL(const std::string& url);
    void clearMemory();

private:
    ImageLoader() = default;
    struct Entry {
        ImageBytes bytes;
        // Shared with whoever shows it while anyone does, so a row shown again gets the same
        // object; the cache itself keeps only the bytes.
        std::weak_ptr<void> decoded;
        std::list<std::string>::iterator use;  // its place in `uses_`
    };
    // Marks an entry as just used (lock held).
    void touch(Entry& entry);
    bool hasDecoder() const;
    // Returns the decoded object the cache holds for the address (the first one made wins).
    std::shared_ptr<void> remember(const std::string& url, const ImageBytes& bytes);
    void start(const std::string& url, bool hasOwner, std::weak_ptr<const void> owner, Completion completion);

    mutable std::mutex mutex_;
    Decoder decoder_;
    std::unordered_map<std::string, Entry> memory_;
    std::list<std::string> uses_;  // most recently used first
    size_t memoryBytes_ = 0;
};
