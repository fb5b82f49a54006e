#include "Net/ImageLoader.h"

#include <cstdio>
#include <filesystem>

#include "Foundation/NSBundle.h"
#include "Foundation/NSCrypto.h"
#include "Foundation/NSRunLoop.h"
#include "HTTPClient.h"

const char* const ImageLoaderErrorDomain = "ImageLoaderErrorDomain";

namespace {

// Compressed bytes: decoded pictures are held by the views that show them, not by the cache, so
// that a screen that goes takes its pictures with it.
constexpr size_t kMemoryLimit = 16u << 20;
constexpr long kDownloadTimeoutMs = 10000;

NetError loaderError(int64_t code, const std::string& text) {
    NetError e;
    e.domain = ImageLoaderErrorDomain;
    e.code = code;
    e.userInfo["NSLocalizedDescription"] = text;
    return e;
}

}  // namespace

ImageLoader& ImageLoader::shared() {
    static ImageLoader* loader = new ImageLoader();  // never destroyed: the network thread may still use it at exit
    return *loader;
}

std::string ImageLoader::cacheKeyForURL(const std::string& url) { return MD5Hex(url); }

std::string ImageLoader::cachePathForURL(const std::string& url) {
    return Sandbox::caches() + "/ImageCache/" + cacheKeyForURL(url);
}

ImageBytes ImageLoader::memoryCachedBytes(const std::string& url) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = memory_.find(url);
    if (it == memory_.end()) return nullptr;
    return it->second.bytes;
}

std::shared_ptr<void> ImageLoader::memoryCachedDecoded(const std::string& url) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = memory_.find(url);
    return it == memory_.end() ? nullptr : it->second.decoded.lock();
}

bool ImageLoader::hasDecoder() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<bool>(decoder_);
}

void ImageLoader::setDecoder(Decoder decoder) {
    std::lock_guard<std::mutex> lock(mutex_);
    decoder_ = std::move(decoder);
}

namespace {

// The disk copy of a picture, or nullptr when there is none.
ImageBytes readCacheFile(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes || bytes->empty()) return nullptr;
    return std::make_shared<const std::string>(std::move(*bytes));
}

}  // namespace

ImageBytes ImageLoader::cachedBytes(const std::string& url) {
    if (auto bytes = memoryCachedBytes(url)) return bytes;
    auto bytes = readCacheFile(cachePathForURL(url));
    if (bytes) remember(url, bytes);
    return bytes;
}

std::shared_ptr<void> ImageLoader::remember(const std::string& url, const ImageBytes& bytes) {
    Decoder decoder;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = memory_.find(url);
        if (it != memory_.end()) {
            auto shown = it->second.decoded.lock();
            if (shown || !decoder_) return shown;
        }
        decoder = decoder_;
    }
    // Decoding runs outside the lock: it is the slow part.
    ImageLoaderDecoded decoded = decoder ? decoder(bytes) : ImageLoaderDecoded{};
    if (decoder && !decoded.object) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = memory_.find(url);
    if (it != memory_.end()) {
        auto shown = it->second.decoded.lock();
        if (!shown) it->second.decoded = shown = decoded.object;
        touch(it->second);
        return shown;
    }
    const size_t cost = bytes->size();
    // The least recently used go first.
    while (!uses_.empty() && memoryBytes_ + cost > kMemoryLimit) {
        auto old = memory_.find(uses_.back());
        memoryBytes_ -= old->second.bytes->size();
        memory_.erase(old);
        uses_.pop_back();
    }
    uses_.push_front(url);
    memory_.emplace(url, Entry{bytes, decoded.object, uses_.begin()});
    memoryBytes_ += cost;
    return decoded.object;
}

void ImageLoader::touch(Entry& entry) { uses_.splice(uses_.begin(), uses_, entry.use); }

void ImageLoader::clearMemory() {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_.clear();
    uses_.clear();
    memoryBytes_ = 0;
}

void ImageLoader::load(const std::string& url, std::weak_ptr<const void> owner, Completion completion) {
    start(url, true, std::move(owner), std::move(completion));
}

void ImageLoader::load(const std::string& url, Completion completion) {
    start(url, false, {}, std::move(completion));
}

void ImageLoader::start(const std::string& url, bool hasOwner, std::weak_ptr<const void> owner, Completion completion) {
    auto deliver = [hasOwner, owner, completion](ImageLoadResult result) {
        NSRunLoop::mainRunLoop().post([hasOwner, owner, completion, result = std::move(result)] {
            if (hasOwner && owner.expired()) return;
            if (completion) completion(result);
        });
    };
    if (url.find("://") == std::string::npos) {
        deliver({nullptr, loaderError(HTTPUnableToCreateRequestErrorType, "bad picture URL"), nullptr});
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = memory_.find(url);
        if (it != memory_.end()) {
            auto shown = it->second.decoded.lock();
            if (shown || !decoder_) {
                touch(it->second);
                deliver({it->second.bytes, std::nullopt, std::move(shown)});
                return;
            }
        }
    }
    std::string path = cachePathForURL(url);
    // Reading or checking the picture threw (memory, mostly): it failed, and the loader goes on.
    auto failed = [deliver](const JobFailure& failure) {
        deliver({nullptr, loaderError(HTTPInternalErrorType, failure.what), nullptr});
    };
    HTTPClient::shared().runOnNetworkThread([this, url, path, deliver, failed] {
        auto bytes = memoryCachedBytes(url);
        if (!bytes) bytes = readCacheFile(path);
        if (bytes) {
            auto decoded = remember(url, bytes);
            if (!decoded && hasDecoder()) {
                std::error_code ec;
                std::filesystem::remove(path, ec);
                deliver({nullptr, loaderError(ImageLoaderUndecodableErrorType, "not a picture"), nullptr});
                return;
            }
            deliver({std::move(bytes), std::nullopt, std::move(decoded)});
            return;
        }
        // Answered on the network thread: the picture is decoded there and the main thread gets
        // one ready result.
        auto transfer = std::make_shared<HTTPTransfer>();
        transfer->url = url;
        transfer->method = "GET";
        transfer->timeoutMs = kDownloadTimeoutMs;
        // Bounded like the service's answers: a picture longer than that is refused on its stated
        // length, or ended as its body passes the bound, and nothing of it is kept.
        const int64_t bound = Settings::shared().integer("images.max_download_bytes");
        transfer->maxResponseBytes = bound > 0 ? static_cast<size_t>(bound) : kImageDefaultMaxDownloadBytes;
        transfer->onNetworkThread = [this, url, path, deliver](HTTPTransfer& t) {
            if (t.tooLarge) {
                deliver({nullptr,
                         loaderError(ImageLoaderTooLargeErrorType, "picture longer than " + std::to_string(t.maxResponseBytes) + " bytes"),
                         nullptr});
            } else if (auto error = transferError(t)) {
                deliver({nullptr, std::move(error), nullptr});
            } else if (t.status != 200 || t.bytes.empty()) {
                deliver({nullptr, loaderError(t.status, t.statusLine), nullptr});
            } else {
                // From here on the one copy of the bytes, shared by the cache, the picture and the deliveries.
                auto bytes = std::make_shared<const std::string>(std::move(t.bytes));
                auto decoded = remember(url, bytes);
                if (!decoded && hasDecoder()) {
                    deliver({nullptr, loaderError(ImageLoaderUndecodableErrorType, "not a picture"), nullptr});
                    return;
                }
                deliver({bytes, std::nullopt, std::move(decoded)});
                HTTPClient::shared().runOnNetworkThread([path, bytes] {
                    std::error_code ec;
                    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
                    writeFileAtomically(path, *bytes);
                });
            }
        };
        transfer->onNetworkThreadFailed = failed;
        HTTPClient::shared().submit(std::move(transfer));
    }, failed);
}
