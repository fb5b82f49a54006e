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

// Either the picture's bytes or why there are none.
struct ImageLoadResult {
    std::optional<std::string> bytes;
    std::optional<NetError> error;
    // What the decoder made of the bytes (nullptr without a decoder or when they do not decode).
    std::shared_ptr<void> decoded;
};

// A decoded picture and what it costs the memory cache, in bytes.
struct ImageLoaderDecoded {
    std::shared_ptr<void> object;
    size_t cost = 0;
};

// Remote pictures with a memory cache and a disk cache in the sandbox's Caches folder.
// Downloads and disk reads happen on the network thread; every completion runs on the main
// run loop, and only while its owner (when one is given) is still alive.
class ImageLoader {
public:
    using Completion = std::function<void(const ImageLoadResult&)>;
    using Decoder = std::function<ImageLoaderDecoded(const std::string& bytes)>;
    static ImageLoader& shared();

    // Decodes bytes as they enter the memory cache (on the network thread for loads), so the
    // main thread gets a ready picture and one address keeps one decoded object while cached.
    // With a decoder, bytes it makes nothing of are a failed download: nothing of them is kept.
    void setDecoder(Decoder decoder);

    void load(const std::string& url, std::weak_ptr<const void> owner, Completion completion);
    void load(const std::string& url, Completion completion);

    // Memory cache only: cheap enough for drawing a cell.
    std::optional<std::string> memoryCachedBytes(const std::string& url) const;
    std::shared_ptr<void> memoryCachedDecoded(const std::string& url) const;
    // Memory, then disk.
    std::optional<std::string> cachedBytes(const std::string& url);
    // The disk cache file of a URL: Caches/ImageCache/<MD5 of the URL>.
    static std::string cachePathForURL(const std::string& url);
    static std::string cacheKeyForURL(const std::string& url);
    void clearMemory();

private:
    ImageLoader() = default;
    struct Entry {
        std::string bytes;
        // Shared with whoever shows it while anyone does, so a row shown again gets the same
        // object; the cache itself keeps only the bytes.
        std::weak_ptr<void> decoded;
        size_t cost = 0;
        std::list<std::string>::iterator use;  // its place in `uses_`
    };
    // Marks an entry as just used (lock held).
    void touch(Entry& entry);
    bool hasDecoder() const;
    // Returns the decoded object the cache holds for the address (the first one made wins).
    std::shared_ptr<void> remember(const std::string& url, const std::string& bytes);
    void start(const std::string& url, bool hasOwner, std::weak_ptr<const void> owner, Completion completion);

    mutable std::mutex mutex_;
    Decoder decoder_;
    std::unordered_map<std::string, Entry> memory_;
    std::list<std::string> uses_;  // most recently used first
    size_t memoryBytes_ = 0;
};
