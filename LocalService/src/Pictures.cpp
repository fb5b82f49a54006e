/*
 * Draws labelled PNG tiles with Cairo and keeps them as files in a directory. pictureSpec turns a
 * kind and id into a size, a colour seed and a label, and refuses anything else. demoPicture
 * serves the stored file or draws, writes and returns it, while storedPicture only reads.
 * PictureQueue runs demoPicture on its one thread from a bounded queue and hands each result back
 * through a future. prepareLabels runs once, before that thread starts.
 */
#include "Pictures.h"

#include <cairo.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>

namespace plumet::service {
namespace {

// Cairo's write callback appends each chunk to the std::string passed as closure and always
// reports success.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void hsvToRgb(double h, double s, double v, double& r, double& g, double& b) {
    const double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0, 2) - 1)), m = v - c;
    double rr = 0, gg = 0, bb = 0;
    if (h < 60) rr = c, gg = x;
    else if (h < 120) rr = x, gg = c;
    else if (h < 180) gg = c, bb = x;
    else if (h < 240) gg = x, bb = c;
    else if (h < 300) rr = x, bb = c;
    else rr = c, bb = x;
    r = rr + m, g = gg + m, b = bb + m;
}

// At most nine digits keeps std::stoi within int. Leading zeros pass, so "007" and "7" share a
// seed but name separate files.
bool digits(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

// The signature must be followed by a 13-byte IHDR chunk. Width and height are big-endian at
// offsets 16 and 20, and the outputs are left untouched on false.
bool pngHeaderSize(const std::string& bytes, int& width, int& height) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(8, 8, std::string("\0\0\0\x0dIHDR", 8)) != 0)
        return false;
    auto be32 = [&bytes](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    const std::uint32_t w = be32(16), h = be32(20);
    // PNG sizes are at most 2^31 - 1.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

namespace {

// The label's font at a picture's size, and the label's extents in it.
cairo_text_extents_t measureLabel(cairo_t* cr, int width, int height, const std::string& label) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    // The font size is a fifth of the smaller side: 80 for a 400×400 tile, 74.8 for a 640×374 one.
    cairo_set_font_size(cr, std::min(width, height) / 5.0);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, label.c_str(), &ext);
    return ext;
}

}  // namespace

std::string renderTilePng(int width, int height, int seed, const std::string& label) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
    double r, g, b;
    // Hue steps 47 degrees a seed, wrapping at 360: seed 7 gives 329, seed 8 gives 16.
    hsvToRgb(static_cast<double>((seed * 47) % 360), 0.55, 0.85, r, g, b);
    cairo_set_source_rgb(cr.get(), r, g, b);
    cairo_paint(cr.get());
    cairo_set_source_rgba(cr.get(), 1, 1, 1, 0.25);
    // The frame is inset 8% on each side. Its line is width/60 but at least 2: 2 for 114 pixels,
    // about 10.7 for 640.
    cairo_rectangle(cr.get(), width * 0.08, height * 0.08, width * 0.84, height * 0.84);
    cairo_set_line_width(cr.get(), std::max(2.0, width / 60.0));
    cairo_stroke(cr.get());

    const cairo_text_extents_t ext = measureLabel(cr.get(), width, height, label);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    // Subtracting the bearings centres the label's ink box rather than its baseline origin.
    cairo_move_to(cr.get(), (width - ext.width) / 2 - ext.x_bearing, (height - ext.height) / 2 - ext.y_bearing);
    cairo_show_text(cr.get(), label.c_str());
    cairo_surface_flush(surface.get());

    std::string png;
    cairo_surface_write_to_png_stream(surface.get(), appendBytes, &png);
    return png;
}

namespace {

struct PictureSpec {
    int width = 0, height = 0, seed = 0;
    std::string label;
};

// The launcher takes only an empty id; every other kind needs digits, and an unknown kind is
// refused either way. Example: banner/2 gives 640×374, seed 2*3+1 = 7, label "EVENT 2".
std::optional<PictureSpec> pictureSpec(const std::string& kind, const std::string& id) {
    PictureSpec p;
    if (kind == "ic_launcher" && id.empty()) {
        p = {114, 114, 7, "P"};
    } else if (!digits(id)) {
        return std::nullopt;
    } else if (kind == "product") {
        p = {400, 400, std::stoi(id), "No." + id};
    } else if (kind == "banner") {
        p = {640, 374, std::stoi(id) * 3 + 1, "EVENT " + id};
    } else if (kind == "store") {
        p = {200, 200, std::stoi(id) + 11, "SHOP " + id};
    } else if (kind == "news") {
        p = {290, 278, std::stoi(id) * 5 + 2, "NEWS " + id};
    } else {
        return std::nullopt;
    }
    return p;
}

// Example: kind.png for an empty id, else product-7.png.
std::filesystem::path pictureFile(const std::filesystem::path& dir, const std::string& kind, const std::string& id) {
    return dir / (id.empty() ? kind + ".png" : kind + "-" + id + ".png");
}

std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

std::optional<std::string> storedPicture(const std::filesystem::path& dir, const std::string& kind,
                                         const std::string& id) {
    // Checking the spec first means a file is read only for a known kind and an id of digits.
    if (!pictureSpec(kind, id)) return std::nullopt;
    return readFile(pictureFile(dir, kind, id));
}

std::optional<std::string> demoPicture(const std::filesystem::path& dir, const std::string& kind,
                                       const std::string& id) {
    const std::optional<PictureSpec> spec = pictureSpec(kind, id);
    if (!spec) return std::nullopt;
    const std::filesystem::path file = pictureFile(dir, kind, id);
    // Once a file exists it is served as stored and never drawn again.
    if (std::optional<std::string> stored = readFile(file)) return stored;
    std::string png = renderTilePng(spec->width, spec->height, spec->seed, spec->label);
    std::error_code ec;
    // Failures to create the directory or rename are kept in `ec`, not thrown; the drawn bytes are
    // returned either way.
    std::filesystem::create_directories(dir, ec);
    // The file is written under a temporary name and then renamed, so a reader never meets a
    // half-written file at the final name.
    const std::filesystem::path tmp = file.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
    }
    std::filesystem::rename(tmp, file, ec);
    return png;
}

void prepareLabels() {
    static std::once_flag once;
    // The labels of every kind are measured on a 1×1 surface, drawing nothing. The launcher uses
    // an empty id and the others use "1"; concurrent callers wait for the first.
    std::call_once(once, [] {
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), cairo_surface_destroy);
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
        for (const char* kind : {"ic_launcher", "product", "banner", "store", "news"}) {
            const std::optional<PictureSpec> spec = pictureSpec(kind, std::string(kind) == "ic_launcher" ? "" : "1");
            if (spec) measureLabel(cr.get(), spec->width, spec->height, spec->label);
        }
    });
}

PictureQueue::PictureQueue(std::filesystem::path dir, size_t capacity)
    : dir_(std::move(dir)), capacity_(capacity) {
    prepareLabels();
    // The thread starts last, once the fonts are set up and dir_ and capacity_ hold their values.
    thread_ = std::thread([this] { run(); });
}

PictureQueue::~PictureQueue() { stop(); }

std::optional<std::future<PictureQueue::Picture>> PictureQueue::draw(const std::string& kind, const std::string& id) {
    // The task keeps copies of kind and id, since it runs after the caller's strings may be gone.
    std::packaged_task<Picture()> task([this, kind, id] { return demoPicture(dir_, kind, id); });
    std::future<Picture> drawn = task.get_future();
    {
        std::lock_guard lock(mutex_);
        // A refused task is dropped with its future. A capacity of 0 refuses every draw.
        if (stopping_ || waiting_.size() >= capacity_) return std::nullopt;
        waiting_.push_back(std::move(task));
    }
    wake_.notify_one();
    return drawn;
}

void PictureQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        // Clearing the queue destroys the tasks not yet run, which breaks their futures. A task
        // already running finishes before the join.
        waiting_.clear();
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void PictureQueue::run() {
    pthread_setname_np(pthread_self(), "service-pictures");
    for (;;) {
        std::packaged_task<Picture()> task;
        {
            std::unique_lock lock(mutex_);
            // Stopping returns at once, even with tasks still queued.
            wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            task = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // The task runs outside the lock, so draw() can queue more meanwhile.
        task();   // an exception is kept in the future, for the one who waits
    }
}

}  // namespace plumet::service
