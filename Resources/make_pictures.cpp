// Draws every picture the app names, at scale 2, into the folder given on the command line.
// Usage: plumet-make-pictures OUTPUT_DIR
#include <cairo.h>
#include <pango/pangocairo.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Pictures are laid out in points and saved at this many pixels per point; render scales both the
// surface size and the context by it, so the drawing code never works in pixels.
constexpr double kScale = 2.0;
constexpr const char* kFont = "WenQuanYi Micro Hei";

// Colour channels are fractions from 0 to 1, the range cairo's source setters take.
struct RGB {
    double r, g, b;
};

// An optional leading '#' is skipped and the hex digits are read as one number, with the top byte
// as red. For "#ff8000" this gives r = 255/255 = 1, g = 128/255 ≈ 0.502 and b = 0. If sscanf
// matches nothing, v stays 0 and the colour is black.
RGB hex(const char* s) {
    unsigned v = 0;
    std::sscanf(s + (s[0] == '#' ? 1 : 0), "%x", &v);
    return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}

// These colours are computed during static initialisation, before main runs; the paint lambdas
// refer to them when they draw.
const RGB kBrand = hex("#e9395b");
const RGB kBrandDark = hex("#c4244a");
const RGB kWhite = hex("#ffffff");
const RGB kGrey = hex("#8e8e93");
const RGB kLight = hex("#d7d7d7");
const RGB kInk = hex("#333333");

// Cairo uses the source that is current when the fill, stroke or paint runs, so each helper sets
// it before that call.
void color(cairo_t* cr, RGB c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is capped at half the shorter side so opposite corner arcs meet rather than
    // cross. A 20 by 10 box asked for radius 8 gets radius 5, which makes a pill shape, and a
    // radius of 0 gives square corners.
    r = std::min(r, std::min(w, h) / 2);
    // The new sub-path keeps the first arc from being joined to a point left by an earlier path.
    // The four arcs then run clockwise on screen from the top-right corner, and each cairo_arc
    // adds the straight edge from the previous arc's end.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Builds the rounded path and fills it with one colour at opacity a; cairo_fill consumes the path.
void fillRound(cairo_t* cr, double x, double y, double w, double h, double r, RGB c, double a = 1.0) {
    roundRect(cr, x, y, w, h, r);
    color(cr, c, a);
    cairo_fill(cr);
}

void strokeRound(cairo_t* cr, double x, double y, double w, double h, double r, RGB c, double lw) {
    // The path is inset by half the line width because a stroke straddles its path, and this keeps
    // all the ink inside (x, y, w, h). For a 20-point box with lw 2, the path runs from 1 to 19
    // and the stroke covers 0 to 20.
    roundRect(cr, x + lw / 2, y + lw / 2, w - lw, h - lw, r);
    color(cr, c);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
}

// Text centred in a box; size in points.
void text(cairo_t* cr, const std::string& s, double x, double y, double w, double h, double size, RGB c,
          bool bold = false, double alpha = 1.0) {
    // A new layout is made for each call, so it picks up the context's current transform. The size
    // and the measured extent below are then in the same units as x, y, w and h.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFont);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, s.c_str(), -1);
    int tw = 0, th = 0;
    // The text's rendered extent is measured so it can be centred. In a box 100 wide, text 40 wide
    // starts 30 in from x; text wider than the box starts left of x and spills equally out of both
    // sides.
    pango_layout_get_pixel_size(layout, &tw, &th);
    color(cr, c, alpha);
    cairo_move_to(cr, x + (w - tw) / 2.0, y + (h - th) / 2.0);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

// Text from its top-left corner.
void textAt(cairo_t* cr, const std::string& s, double x, double y, double size, RGB c, bool bold = false) {
    // Uses the same font setup as text, but there is no measuring and no alpha, so the layout's
    // top-left lands exactly on (x, y).
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFont);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, s.c_str(), -1);
    color(cr, c);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

void line(cairo_t* cr, double x1, double y1, double x2, double y2, RGB c, double lw) {
    // The round caps and joins stay set on the context after this call, so later strokes in the
    // same picture inherit them.
    cairo_set_line_width(cr, lw);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    color(cr, c);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

void circle(cairo_t* cr, double cx, double cy, double r, RGB c, double a = 1.0) {
    // The new sub-path keeps the arc from being joined by a line to the previous current point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    color(cr, c, a);
    cairo_fill(cr);
}

void ring(cairo_t* cr, double cx, double cy, double r, RGB c, double lw) {
    // The stroke is centred on radius r, so the ink reaches out to r + lw/2. Callers that must
    // stay inside the canvas therefore pass a radius reduced by about half the line width.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    color(cr, c);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
}

// Glyphs are drawn into the square (x, y, s, s).
void glyphChevronLeft(cairo_t* cr, double x, double y, double s, RGB c) {
    // The chevron is two strokes that meet 30% across and halfway down, with the open ends on the
    // right. The line width is 12% of the side.
    cairo_set_line_width(cr, s * 0.12);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    color(cr, c);
    cairo_move_to(cr, x + s * 0.62, y + s * 0.18);
    cairo_line_to(cr, x + s * 0.30, y + s * 0.50);
    cairo_line_to(cr, x + s * 0.62, y + s * 0.82);
    cairo_stroke(cr);
}

void glyphSearch(cairo_t* cr, double x, double y, double s, RGB c) {
    // The lens is a stroked circle centred at 42% of the square. The handle is a separate rounded
    // line running diagonally from 62% to 86%, starting just outside the lens.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + s * 0.42, y + s * 0.42, s * 0.27, 0, 2 * M_PI);
    color(cr, c);
    cairo_set_line_width(cr, s * 0.1);
    cairo_stroke(cr);
    line(cr, x + s * 0.62, y + s * 0.62, x + s * 0.86, y + s * 0.86, c, s * 0.12);
}

void glyphShare(cairo_t* cr, double x, double y, double s, RGB c) {
    // One line width serves the box, the shaft and the arrow head. The box is an open polyline
    // that leaves a gap in its top between 36% and 64%, and the shaft rises through that gap.
    double lw = s * 0.08;
    cairo_set_line_width(cr, lw);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    color(cr, c);
    cairo_move_to(cr, x + s * 0.36, y + s * 0.40);
    cairo_line_to(cr, x + s * 0.20, y + s * 0.40);
    cairo_line_to(cr, x + s * 0.20, y + s * 0.88);
    cairo_line_to(cr, x + s * 0.80, y + s * 0.88);
    cairo_line_to(cr, x + s * 0.80, y + s * 0.40);
    cairo_line_to(cr, x + s * 0.64, y + s * 0.40);
    cairo_stroke(cr);
    line(cr, x + s * 0.5, y + s * 0.10, x + s * 0.5, y + s * 0.62, c, lw);
    cairo_move_to(cr, x + s * 0.34, y + s * 0.26);
    cairo_line_to(cr, x + s * 0.5, y + s * 0.10);
    cairo_line_to(cr, x + s * 0.66, y + s * 0.26);
    cairo_stroke(cr);
}

void glyphGear(cairo_t* cr, double x, double y, double s, RGB c) {
    // The eight teeth come from rotating the context about the centre in 45-degree steps; save and
    // restore reset the transform after each tooth, so the rotations don't add up. Each tooth
    // spans 26% to 46% of the side out from the centre, and its inner end is covered by the body
    // disc of radius 32%.
    double cx = x + s / 2, cy = y + s / 2;
    color(cr, c);
    for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4;
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, a);
        cairo_rectangle(cr, -s * 0.08, -s * 0.46, s * 0.16, s * 0.2);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    circle(cr, cx, cy, s * 0.32, c);
    // The clear operator erases the hub to full transparency through everything already drawn in
    // this picture, not just the gear. The operator must go back to over afterwards, or every
    // later fill would erase as well.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    circle(cr, cx, cy, s * 0.13, c);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void glyphDocument(cairo_t* cr, double x, double y, double s, RGB c) {
    strokeRound(cr, x + s * 0.14, y + s * 0.06, s * 0.72, s * 0.88, s * 0.1, c, s * 0.1);
    for (int i = 0; i < 3; ++i) line(cr, x + s * 0.32, y + s * (0.32 + 0.18 * i), x + s * 0.68, y + s * (0.32 + 0.18 * i), c, s * 0.08);
}

void glyphBag(cairo_t* cr, double x, double y, double s, RGB c, double lw) {
    // The body fills the lower 60% of the square. The handle is a half circle on top: angles from
    // π to 2π cover the upper side because y grows downward.
    strokeRound(cr, x + s * 0.14, y + s * 0.32, s * 0.72, s * 0.6, s * 0.08, c, lw);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + s * 0.5, y + s * 0.32, s * 0.18, M_PI, 2 * M_PI);
    color(cr, c);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
}

void glyphStore(cairo_t* cr, double x, double y, double s, RGB c, double lw) {
    cairo_set_line_width(cr, lw);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    color(cr, c);
    // The awning is a closed trapezoid stroked on its own. The shop front and the door are then
    // stroked as separate rectangles, all with the line width set once at the top.
    cairo_move_to(cr, x + s * 0.08, y + s * 0.38);
    cairo_line_to(cr, x + s * 0.18, y + s * 0.12);
    cairo_line_to(cr, x + s * 0.82, y + s * 0.12);
    cairo_line_to(cr, x + s * 0.92, y + s * 0.38);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_rectangle(cr, x + s * 0.16, y + s * 0.38, s * 0.68, s * 0.52);
    cairo_stroke(cr);
    cairo_rectangle(cr, x + s * 0.40, y + s * 0.60, s * 0.20, s * 0.30);
    cairo_stroke(cr);
}

void glyphPerson(cairo_t* cr, double x, double y, double s, RGB c, double lw) {
    // The head is a ring centred 32% down. The shoulders are the upper cap, from 1.12π to 1.88π,
    // of a larger circle centred 98% down.
    ring(cr, x + s * 0.5, y + s * 0.32, s * 0.2, c, lw);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + s * 0.5, y + s * 0.98, s * 0.38, M_PI * 1.12, M_PI * 1.88);
    color(cr, c);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
}

void glyphPlus(cairo_t* cr, double x, double y, double s, RGB c, double lw) {
    line(cr, x + s * 0.5, y + s * 0.18, x + s * 0.5, y + s * 0.82, c, lw);
    line(cr, x + s * 0.18, y + s * 0.5, x + s * 0.82, y + s * 0.5, c, lw);
}

void glyphCross(cairo_t* cr, double x, double y, double s, RGB c, double lw) {
    // The diagonals span 28% to 72% of the square, leaving a margin so the cross fits inside a
    // surrounding disc.
    line(cr, x + s * 0.28, y + s * 0.28, x + s * 0.72, y + s * 0.72, c, lw);
    line(cr, x + s * 0.72, y + s * 0.28, x + s * 0.28, y + s * 0.72, c, lw);
}

void triangleDown(cairo_t* cr, double w, double h, RGB c) {
    // The base lies along the top edge and the point at the bottom centre. Drawing always starts
    // at the origin, so it fits only a picture that is exactly w by h.
    color(cr, c);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, w, 0);
    cairo_line_to(cr, w / 2, h);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void glyphEye(cairo_t* cr, double x, double y, double w, double h, RGB c) {
    // The outline's two Bézier curves are written in a box from -1 to 1 under a translate and a
    // non-uniform scale. The transform is restored before stroking because cairo applies the
    // current transform to the line width at stroke time; the path already added keeps its scaled
    // shape.
    cairo_save(cr);
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_move_to(cr, -0.95, 0);
    cairo_curve_to(cr, -0.5, -0.95, 0.5, -0.95, 0.95, 0);
    cairo_curve_to(cr, 0.5, 0.95, -0.5, 0.95, -0.95, 0);
    cairo_restore(cr);
    color(cr, c);
    cairo_set_line_width(cr, h * 0.1);
    cairo_stroke(cr);
    circle(cr, x + w / 2, y + h / 2, h * 0.22, c);
}

void glyphGroup(cairo_t* cr, double x, double y, double s, RGB c) {
    // Four squares, each 42% of the side, sit on a two-by-two grid with 4% margins; three are
    // outlined and the bottom-right one is filled.
    double g = s * 0.42;
    strokeRound(cr, x + s * 0.04, y + s * 0.04, g, g, s * 0.06, c, s * 0.08);
    strokeRound(cr, x + s * 0.54, y + s * 0.04, g, g, s * 0.06, c, s * 0.08);
    strokeRound(cr, x + s * 0.04, y + s * 0.54, g, g, s * 0.06, c, s * 0.08);
    fillRound(cr, x + s * 0.54, y + s * 0.54, g, g, s * 0.06, c);
}

void glyphChart(cairo_t* cr, double x, double y, double s, RGB c, double lw) {
    // The baseline is at 88% of the height, and the three bars stand on a line at 80%, each 18%
    // taller than the last. With s = 90, the bars are 27, 43.2 and 59.4 tall and start 18, 37.8
    // and 57.6 from x.
    line(cr, x + s * 0.12, y + s * 0.88, x + s * 0.88, y + s * 0.88, c, lw);
    for (int i = 0; i < 3; ++i) {
        double h = s * (0.3 + 0.18 * i);
        fillRound(cr, x + s * (0.2 + 0.22 * i), y + s * 0.8 - h, s * 0.14, h, s * 0.03, c);
    }
}

void glyphCard(cairo_t* cr, double x, double y, double s, RGB c, double lw) {
    strokeRound(cr, x + s * 0.08, y + s * 0.2, s * 0.84, s * 0.6, s * 0.08, c, lw);
    cairo_rectangle(cr, x + s * 0.08, y + s * 0.34, s * 0.84, s * 0.1);
    color(cr, c);
    cairo_fill(cr);
    line(cr, x + s * 0.2, y + s * 0.64, x + s * 0.44, y + s * 0.64, c, lw);
}

void glyphOrders(cairo_t* cr, double x, double y, double s, RGB c, double lw) {
    // The three rows are 18% apart starting 32% down. Each row is a dot at 32% across plus a line
    // from 42% to 70%, drawn a fifth thinner than the outline.
    strokeRound(cr, x + s * 0.18, y + s * 0.1, s * 0.64, s * 0.8, s * 0.08, c, lw);
    for (int i = 0; i < 3; ++i) {
        circle(cr, x + s * 0.32, y + s * (0.32 + 0.18 * i), s * 0.035, c);
        line(cr, x + s * 0.42, y + s * (0.32 + 0.18 * i), x + s * 0.7, y + s * (0.32 + 0.18 * i), c, lw * 0.8);
    }
}

// A 1024-point-wide canvas shared by the launch pictures and the guide pages.
void brandBackground(cairo_t* cr, double w, double h) {
    // The gradient runs from the top to height h. cairo_paint covers the whole surface, while w
    // and h only place the circles. The pattern can be destroyed once set, because the context
    // holds its own reference.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(p, 0, kBrand.r, kBrand.g, kBrand.b);
    cairo_pattern_add_color_stop_rgb(p, 1, kBrandDark.r, kBrandDark.g, kBrandDark.b);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    // Soft circles give the flat background some depth.
    circle(cr, w * 0.9, h * 0.08, w * 0.45, kWhite, 0.06);
    circle(cr, w * 0.05, h * 0.95, w * 0.55, kWhite, 0.05);
}

void appMark(cairo_t* cr, double cx, double cy, double s) {
    // The letter's box starts 12% of the side above the centre and is half the side tall, so the
    // letter is centred 13% below the centre, over the bag's body.
    fillRound(cr, cx - s / 2, cy - s / 2, s, s, s * 0.22, kWhite);
    glyphBag(cr, cx - s * 0.32, cy - s * 0.34, s * 0.64, kBrand, s * 0.06);
    text(cr, "P", cx - s / 2, cy - s * 0.12, s, s * 0.5, s * 0.3, kBrand, true);
}

void appMarkOn(cairo_t* cr, double cx, double cy, double s) {
    // Draws the same mark as appMark with the colours swapped, for light backgrounds.
    fillRound(cr, cx - s / 2, cy - s / 2, s, s, s * 0.22, kBrand);
    glyphBag(cr, cx - s * 0.32, cy - s * 0.34, s * 0.64, kWhite, s * 0.06);
    text(cr, "P", cx - s / 2, cy - s * 0.12, s, s * 0.5, s * 0.3, kWhite, true);
}

void launchPicture(cairo_t* cr, double w, double h) {
    brandBackground(cr, w, h);
    // Everything is placed from 38% of the height: the mark centres at y 182.4 on a 480-point
    // screen and 215.84 on a 568-point one. The title and tagline follow 52 and 98 points below
    // it, while the footer is pinned 44 points above the bottom.
    double cy = h * 0.38;
    appMark(cr, w / 2, cy, 84);
    text(cr, "Plumet", 0, cy + 52, w, 44, 34, kWhite, true);
    text(cr, "微店 · 轻松开店", 0, cy + 98, w, 24, 16, kWhite, false, 0.92);
    text(cr, "© Plumet", 0, h - 44, w, 20, 11, kWhite, false, 0.7);
}

// One first-run page: its title, a caption line, and art drawn inside the white disc.
struct GuidePage {
    const char* title;
    const char* line;
    std::function<void(cairo_t*, double, double, double)> art;  // cx, cy, size
};

// guidePage indexes this array with 0 to 3, draws four dots and treats index 3 as the last page,
// so the count, the dot loop and that test must change together.
const GuidePage kGuide[4] = {
    {"一键开店", "手机号注册，三分钟拥有自己的微店",
     [](cairo_t* cr, double cx, double cy, double s) { glyphStore(cr, cx - s / 2, cy - s / 2, s, kBrand, s * 0.06); }},
    {"海量货源", "精选好货一键上架，无需囤货",
     [](cairo_t* cr, double cx, double cy, double s) { glyphBag(cr, cx - s / 2, cy - s / 2, s, kBrand, s * 0.06); }},
    {"轻松分享", "微信、朋友圈、QQ、微博，一点即达",
     [](cairo_t* cr, double cx, double cy, double s) { glyphShare(cr, cx - s / 2, cy - s / 2, s, kBrand); }},
    {"收益看得见", "每一笔销售都有返利，随时查看",
     [](cairo_t* cr, double cx, double cy, double s) { glyphChart(cr, cx - s / 2, cy - s / 2, s, kBrand, s * 0.06); }},
};

void guidePage(cairo_t* cr, double w, double h, int i) {
    brandBackground(cr, w, h);
    // The art sits in a white disc of radius 80 at 30% of the height, drawn at size 90.
    double cy = h * 0.30;
    circle(cr, w / 2, cy, 80, kWhite);
    kGuide[i].art(cr, w / 2, cy, 90);
    text(cr, kGuide[i].title, 0, cy + 100, w, 40, 28, kWhite, true);
    text(cr, kGuide[i].line, 0, cy + 142, w, 24, 14, kWhite, false, 0.92);
    // Four dots 16 points apart start 24 points left of centre. On a 320-wide page they sit at x
    // 136, 152, 168 and 184, so the row is centred on 160; the current page's dot is opaque and
    // the others are at 40%.
    for (int d = 0; d < 4; ++d) circle(cr, w / 2 - 24 + 16 * d, h - 70, 4, kWhite, d == i ? 1.0 : 0.4);
    // Only the last page shows the outlined button; the other pages show the footer text instead.
    if (i == 3) {
        strokeRound(cr, w / 2 - 70, h - 124, 140, 40, 20, kWhite, 1.5);
        text(cr, "立即体验", w / 2 - 70, h - 124, 140, 40, 17, kWhite, true);
    } else {
        text(cr, "Plumet · 微店", 0, h - 52, w, 20, 11, kWhite, false, 0.7);
    }
}

void shareIcon(cairo_t* cr, double s, RGB bg, const char* label) {
    // The radius is one point under half the side, so the antialiased edge stays inside the
    // canvas.
    circle(cr, s / 2, s / 2, s / 2 - 1, bg);
    int chars = 0;
    // UTF-8 characters are counted by counting the bytes that are not continuation bytes
    // (10xxxxxx). "QQ" gives 2, while three three-byte characters give 3. Labels longer than two
    // characters drop from 36% to 26% of the side so they fit.
    for (const char* c = label; *c; ++c) chars += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
    text(cr, label, 0, 0, s, s, chars > 2 ? s * 0.26 : s * 0.36, kWhite, true);
}

void textButton(cairo_t* cr, double w, double h, RGB bg, const char* label, RGB fg, double size) {
    // Both button kinds use a corner radius of a quarter of the height, so the shape keeps its
    // proportion at every size.
    fillRound(cr, 0, 0, w, h, h * 0.25, bg);
    text(cr, label, 0, 0, w, h, size, fg, false);
}

void outlineButton(cairo_t* cr, double w, double h, RGB edge, const char* label, double size) {
    // A white fill goes under the outline so the button is opaque, and the label takes the edge
    // colour.
    fillRound(cr, 0, 0, w, h, h * 0.25, kWhite);
    strokeRound(cr, 0, 0, w, h, h * 0.25, edge, 1);
    text(cr, label, 0, 0, w, h, size, edge, false);
}

void yen(cairo_t* cr, double w, double h, RGB c) { text(cr, "¥", 0, 0, w, h, h * 0.95, c, true); }

// The name sets both the output file name and the format (JPEG for ".jpg", PNG otherwise); paint
// draws in points.
struct Picture {
    std::string name;  // as the app names it
    double width, height;  // points
    // paint receives the width and height stored here, so a square picture's painter may ignore
    // one of them.
    std::function<void(cairo_t*, double, double)> paint;
};

std::vector<Picture> pictures() {
    // Pictures are written in the order they are added. Two entries with the same name would write
    // to the same file, and the later one would win.
    std::vector<Picture> p;
    // add captures the vector by reference and is used only inside this function. The paint
    // functions it stores run in main after pictures() has returned, so they must own whatever
    // they use.
    auto add = [&](std::string n, double w, double h, std::function<void(cairo_t*, double, double)> f) {
        p.push_back({std::move(n), w, h, std::move(f)});
    };

    // Launch pictures and the first-run guide, per screen height.
    add("Default~iphone", 320, 480, launchPicture);
    // Both launch sizes share launchPicture, which lays itself out from the height it is given.
    add("Default-568h", 320, 568, launchPicture);
    for (int i = 0; i < 4; ++i) {
        // The tall variant drops the four characters of ".png" and appends "-568h.png". Each
        // lambda captures i by value, so each page keeps its own index.
        std::string n = "新手入门" + std::to_string(i + 1) + ".png";
        add(n, 320, 460, [i](cairo_t* cr, double w, double h) { guidePage(cr, w, h, i); });
        add(n.substr(0, n.size() - 4) + "-568h.png", 320, 568, [i](cairo_t* cr, double w, double h) { guidePage(cr, w, h, i); });
    }

    // App icon (also the placeholder of shared pictures) and the product placeholder.
    add("icon.png", 57, 57, [](cairo_t* cr, double w, double) {
        fillRound(cr, 0, 0, w, w, w * 0.22, kBrand);
        glyphBag(cr, w * 0.18, w * 0.14, w * 0.64, kWhite, w * 0.06);
        text(cr, "P", 0, w * 0.36, w, w * 0.5, w * 0.3, kWhite, true);
    });
    add("icon_shopping_default", 320, 187, [](cairo_t* cr, double w, double h) {
        color(cr, hex("#f2f2f2"));
        cairo_paint(cr);
        // The bag takes 40% of the shorter side (74.8 points on this 320 by 187 canvas) and is
        // raised 8 points. The word sits just below the bag's square.
        double s = std::min(w, h) * 0.4;
        glyphBag(cr, (w - s) / 2, (h - s) / 2 - 8, s, hex("#cfcfcf"), s * 0.06);
        text(cr, "Plumet", 0, (h + s) / 2 - 6, w, 18, 12, hex("#bdbdbd"), true);
    });

    // Login page.
    add("kq_login_logo.png", 91, 54, [](cairo_t* cr, double w, double h) {
        // A 34-point square is centred at the top with a 22-point bag inset 6 across and 4 down.
        // The word fills the 20 points below.
        fillRound(cr, (w - 34) / 2, 0, 34, 34, 8, kBrand);
        glyphBag(cr, (w - 34) / 2 + 6, 4, 22, kWhite, 2);
        text(cr, "Plumet", 0, 34, w, 20, 15, kBrand, true);
    });
    add("kq_login_input.png", 257, 30, [](cairo_t* cr, double w, double h) {
        fillRound(cr, 0, 0, w, h, 4, kWhite);
        strokeRound(cr, 0, 0, w, h, 4, hex("#dcdcdc"), 1);
    });
    add("kq_login_btn.png", 257, 30, [](cairo_t* cr, double w, double h) { fillRound(cr, 0, 0, w, h, 4, kBrand); });

    // Navigation bar and tab bar.
    add("icon_nav_back_white", 22, 22, [](cairo_t* cr, double w, double) { glyphChevronLeft(cr, 0, 0, w, kWhite); });
    add("icon_nav_share", 22, 22, [](cairo_t* cr, double w, double) { glyphShare(cr, 0, 0, w, kWhite); });
    add("icon_setting", 20, 20, [](cairo_t* cr, double w, double) { glyphGear(cr, 0, 0, w, kWhite); });
    // The glyph square is the 14-point height placed 6 points in, so on the 24-wide canvas it
    // leaves 4 points spare on the right.
    add("icon_nav_search", 24, 14, [](cairo_t* cr, double, double h) { glyphSearch(cr, 6, 0, h, kGrey); });
    add("icon_information", 14, 14, [](cairo_t* cr, double w, double) { glyphDocument(cr, 0, 0, w, kBrand); });
    add("icon_add", 20, 20, [](cairo_t* cr, double w, double) { glyphPlus(cr, 0, 0, w, kWhite, 2); });
    // Each tab pairs a name fragment with its glyph, and every tab yields a default picture and a
    // selected picture.
    struct Tab {
        const char* base;
        std::function<void(cairo_t*, double, double, double, RGB, double)> glyph;
    };
    const Tab tabs[] = {
        {"shopping", [](cairo_t* cr, double x, double y, double s, RGB c, double lw) { glyphBag(cr, x, y, s, c, lw); }},
        {"store", [](cairo_t* cr, double x, double y, double s, RGB c, double lw) { glyphStore(cr, x, y, s, c, lw); }},
        {"my", [](cairo_t* cr, double x, double y, double s, RGB c, double lw) { glyphPerson(cr, x, y, s, c, lw); }},
    };
    for (const auto& t : tabs) {
        // The glyph is copied out of the local array because the paint lambdas run after tabs is
        // gone. Selected tabs use the brand colour and a slightly heavier line.
        auto g = t.glyph;
        add(std::string("icon_tab_") + t.base + "_default", 20, 20, [g](cairo_t* cr, double w, double) { g(cr, 0, 0, w, kGrey, 1.5); });
        add(std::string("icon_tab_") + t.base + "_selected", 20, 20, [g](cairo_t* cr, double w, double) { g(cr, 0, 0, w, kBrand, 1.8); });
    }

    // Share panel targets.
    struct Target {
        // colour is parsed by hex each time the picture is painted; name is the file name and
        // label is the text drawn on the disc.
        const char* name;
        const char* colour;
        const char* label;
    };
    const Target targets[] = {
        {"ic_share_wechat.png", "#3cb034", "微信"},   {"ic_share_xlweibo.png", "#e6162d", "微博"},
        {"ic_share_friends.png", "#59b94b", "朋友圈"}, {"ic_share_qzone.png", "#f5b800", "空间"},
        {"ic_share_qq.png", "#1e9ce8", "QQ"},          {"ic_share_txweibo.png", "#2d9bd8", "腾讯"},
        {"ic_share_sms.png", "#4cd964", "短信"},       {"ic_share_renren.png", "#005eac", "人人"},
    };
    for (const auto& t : targets) {
        // The whole Target is copied into the lambda; its pointers refer to string literals, which
        // last for the whole program.
        add(t.name, 50, 50, [t](cairo_t* cr, double w, double) { shareIcon(cr, w, hex(t.colour), t.label); });
    }

    // Me panel.
    auto entry = [&](const char* n, double w, double h, std::function<void(cairo_t*, double, double, double, RGB, double)> g) {
        // A pale disc is sized to the shorter side, with the glyph in a centred square of 60% of
        // it and a line width of 5%. For 53 by 51, the disc radius is 24.5 and the glyph square is
        // 30.6 wide, starting at (11.2, 10.2).
        add(n, w, h, [g](cairo_t* cr, double w, double h) {
            double s = std::min(w, h);
            circle(cr, w / 2, h / 2, s / 2 - 1, hex("#fdeef1"));
            g(cr, w / 2 - s * 0.3, h / 2 - s * 0.3, s * 0.6, kBrand, s * 0.05);
        });
    };
    // These lambdas adapt the glyph functions to the signature entry expects, and each serves a
    // large picture and a small one.
    auto orders = [](cairo_t* cr, double x, double y, double s, RGB c, double lw) { glyphOrders(cr, x, y, s, c, lw); };
    auto chart = [](cairo_t* cr, double x, double y, double s, RGB c, double lw) { glyphChart(cr, x, y, s, c, lw); };
    auto person = [](cairo_t* cr, double x, double y, double s, RGB c, double lw) { glyphPerson(cr, x, y, s, c, lw); };
    auto card = [](cairo_t* cr, double x, double y, double s, RGB c, double lw) { glyphCard(cr, x, y, s, c, lw); };
    entry("kq_sale_order.png", 53, 51, orders);
    entry("kq_sale_statistics.png", 53, 51, chart);
    entry("kq_sale_client.png", 64, 62, person);
    entry("kq_sale_card.png", 53, 51, card);
    entry("ic_order.png", 40, 40, orders);
    entry("ic_statistics.png", 40, 40, chart);
    entry("ic_account.png", 40, 40, person);
    entry("ic_bankcard.png", 40, 40, card);
    add("kq_sale_icon.png", 210, 214, [](cairo_t* cr, double w, double h) {
        // r is half the shorter side less 6, which is 99 here, leaving room for the 4-point outer
        // ring; the inner ring sits 14 points inside it.
        double cx = w / 2, cy = h / 2, r = std::min(w, h) / 2 - 6;
        circle(cr, cx, cy, r, hex("#fdeef1"));
        ring(cr, cx, cy, r, kBrand, 4);
        ring(cr, cx, cy, r - 14, hex("#f6b3c0"), 2);
        text(cr, "¥", cx - 50, cy - 62, 100, 80, 64, kBrand, true);
        text(cr, "我的微店", cx - 60, cy + 22, 120, 24, 16, kInk, true);
        text(cr, "Plumet", cx - 60, cy + 48, 120, 18, 12, kGrey);
    });
    // render rounds fractional sizes after doubling, so 13.3 by 16.45 points becomes 27 by 33
    // pixels.
    add("kq_sale_rmb.png", 13.3, 16.45, [](cairo_t* cr, double w, double h) { yen(cr, w, h, hex("#ff3000")); });
    add("kq_sale_bottom.png", 75, 15, [](cairo_t* cr, double w, double h) { text(cr, "Plumet 微店", 0, 0, w, h, 10, kLight, true); });

    // Store panel header and list.
    add("kq_shop_bg.png", 320, 182, [](cairo_t* cr, double w, double h) { brandBackground(cr, w, h); });
    add("kq_shop_actions.png", 182, 39, [](cairo_t* cr, double w, double h) {
        // The box is 8 points wider than the canvas, so its right-hand rounded corners fall
        // outside and are cut off. The three dividers then split it at fixed x positions.
        fillRound(cr, 0, 0, w + 8, h, 6, hex("#000000"), 0.25);
        for (double x : {48.0, 93.0, 140.0}) line(cr, x, 10, x, h - 10, kWhite, 0.5);
    });
    add("kq_shop_add.png", 17, 17, [](cairo_t* cr, double w, double) { glyphPlus(cr, 0, 0, w, kWhite, 2); });
    add("kq_shop_com.png", 21, 21, [](cairo_t* cr, double w, double) { glyphGroup(cr, 0, 0, w, kWhite); });
    add("kq_shop_view.png", 27, 16, [](cairo_t* cr, double w, double h) { glyphEye(cr, 1, 1, w - 2, h - 2, kWhite); });
    add("kq_shop_shopShare.png", 19, 17, [](cairo_t* cr, double w, double h) { glyphShare(cr, (w - h) / 2, 0, h, kWhite); });
    add("kq_shop_arrow.png", 7, 4, [](cairo_t* cr, double w, double h) { triangleDown(cr, w, h, kGrey); });
    add("kq_shop_searchbg.png", 243, 31, [](cairo_t* cr, double w, double h) {
        fillRound(cr, 0, 0, w, h, 4, kWhite);
        strokeRound(cr, 0, 0, w, h, 4, kLight, 1);
    });
    add("kq_shop_search_bottom.png", 50, 31, [](cairo_t* cr, double w, double h) { fillRound(cr, 0, 0, w, h, 4, kBrand); });
    add("kq_shop_search_icon.png", 19, 19, [](cairo_t* cr, double w, double) { glyphSearch(cr, 0, 0, w, kWhite); });
    add("kq_shop_search_x.png", 12, 12, [](cairo_t* cr, double w, double) {
        // The disc reaches the canvas edge, and the cross shares the same square.
        circle(cr, w / 2, w / 2, w / 2, hex("#c7c7cc"));
        glyphCross(cr, 0, 0, w, kWhite, 1.2);
    });
    add("kq_shop_earn.png", 16, 16, [](cairo_t* cr, double w, double) {
        circle(cr, w / 2, w / 2, w / 2, hex("#ff9500"));
        text(cr, "返", 0, 0, w, w, 10, kWhite, true);
    });
    add("kq_shop_rmb.png", 8, 9, [](cairo_t* cr, double w, double h) { yen(cr, w, h, hex("#ff3000")); });
    add("kq_shop_gap.png", 11, 23, [](cairo_t* cr, double w, double h) { line(cr, w / 2, 2, w / 2, h - 2, kLight, 1); });
    add("kq_shop_que.png", 18, 18, [](cairo_t* cr, double w, double h) {
        // A right triangle fills the top-right half of the square, and the character is centred in
        // the top-right box, 60% of the size, so it sits inside the triangle.
        color(cr, kGrey);
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w, 0);
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        cairo_fill(cr);
        text(cr, "缺", w * 0.4, 0, w * 0.6, h * 0.6, 8, kWhite, true);
    });
    // Each pair shares one size, 109 by 38 pixels after rounding; the 0 variant is outlined and
    // the 1 variant is filled.
    add("kq_shop_share0.png", 54.6, 19.05, [](cairo_t* cr, double w, double h) { outlineButton(cr, w, h, kBrand, "分享", 11); });
    add("kq_shop_share1.png", 54.6, 19.05, [](cairo_t* cr, double w, double h) { textButton(cr, w, h, kBrand, "分享", kWhite, 11); });
    add("kq_shop_delete0.png", 54.6, 19.05, [](cairo_t* cr, double w, double h) { outlineButton(cr, w, h, kGrey, "删除", 11); });
    add("kq_shop_delete1.png", 54.6, 19.05, [](cairo_t* cr, double w, double h) { textButton(cr, w, h, kGrey, "删除", kWhite, 11); });
    add("pm_sidebar_iconbg.png", 63, 63, [](cairo_t* cr, double w, double h) {
        // The outline comes first, then a 16-point translucent dark band across the bottom carries
        // the label.
        strokeRound(cr, 0, 0, w, h, 5, kWhite, 2);
        fillRound(cr, 0, h - 16, w, 16, 0, hex("#000000"), 0.4);
        text(cr, "编辑", 0, h - 16, w, 16, 10, kWhite);
    });

    // Recommend panel rows.
    add("kq_recommend_box.png", 301, 135, [](cairo_t* cr, double w, double h) { fillRound(cr, 0, 0, w, h, 3, kWhite); });
    add("kq_recommend_share.png", 52.5, 18.2, [](cairo_t* cr, double w, double h) { textButton(cr, w, h, kBrand, "分享", kWhite, 11); });
    // The add button has no title of its own: its picture carries the word.
    add("kq_recommend_finished.png", 52.5, 18.2, [](cairo_t* cr, double w, double h) { textButton(cr, w, h, kBrand, "上架", kWhite, 11); });

    // Store editor and product-library picker.
    add("kq_editshop_show.png", 12, 12, [](cairo_t* cr, double w, double) {
        // The radius is reduced by 0.75, a little more than half the 1.2 line width, so the ring
        // stays inside the 12-point canvas. The filled centre is the only difference from the hide
        // picture.
        ring(cr, w / 2, w / 2, w / 2 - 0.75, kBrand, 1.2);
        circle(cr, w / 2, w / 2, w * 0.24, kBrand);
    });
    add("kq_editshop_hide.png", 12, 12, [](cairo_t* cr, double w, double) { ring(cr, w / 2, w / 2, w / 2 - 0.75, kGrey, 1.2); });
    add("kq_editshop_save.png", 107, 25, [](cairo_t* cr, double w, double h) { fillRound(cr, 0, 0, w, h, 0, hex("#fdeef1")); });
    add("kq_add_btnbg.png", 67, 31, [](cairo_t* cr, double w, double h) {
        fillRound(cr, 0, 0, w, h, 4, kWhite);
        strokeRound(cr, 0, 0, w, h, 4, kLight, 1);
    });
    add("kq_add_arrow.png", 7, 4, [](cairo_t* cr, double w, double h) { triangleDown(cr, w, h, kGrey); });
    add("kq_add_searchbg.png", 51, 31, [](cairo_t* cr, double w, double h) { fillRound(cr, 0, 0, w, h, 4, kBrand); });
    add("kq_add_search_icon.png", 19, 19, [](cairo_t* cr, double w, double) { glyphSearch(cr, 0, 0, w, kWhite); });
    add("kq_add_clear.png", 11, 12, [](cairo_t* cr, double w, double h) {
        circle(cr, w / 2, h / 2, w / 2, hex("#c7c7cc"));
        // On the 11 by 12 canvas, the disc is centred at (5.5, 6), and the cross's square is moved
        // down half a point to share that centre.
        glyphCross(cr, 0, (h - w) / 2, w, kWhite, 1.1);
    });
    add("kq_add_gotop.png", 35, 35, [](cairo_t* cr, double w, double) {
        circle(cr, w / 2, w / 2, w / 2 - 0.5, hex("#000000"), 0.45);
        // A quarter turn about the centre makes the left-pointing chevron point up. Its square is
        // given relative to the centre, 60% of the side.
        cairo_save(cr);
        cairo_translate(cr, w / 2, w / 2);
        cairo_rotate(cr, M_PI / 2);
        glyphChevronLeft(cr, -w * 0.3, -w * 0.3, w * 0.6, kWhite);
        cairo_restore(cr);
    });
    add("kq_Combination_delete0.png", 20, 20, [](cairo_t* cr, double w, double) {
        circle(cr, w / 2, w / 2, w / 2 - 0.5, kBrand);
        glyphCross(cr, 0, 0, w, kWhite, 1.8);
    });

    // Account, orders, statistics, information.
    add("kq_register_pwd.png", 260, 30, [](cairo_t* cr, double w, double h) {
        fillRound(cr, 0, 0, w, h, 4, kWhite);
        strokeRound(cr, 0, 0, w, h, 4, hex("#dcdcdc"), 1);
    });
    add("kq_register_code.png", 98, 30, [](cairo_t* cr, double w, double h) {
        fillRound(cr, 0, 0, w, h, 4, kWhite);
        strokeRound(cr, 0, 0, w, h, 4, hex("#dcdcdc"), 1);
    });
    add("kq_register_get.png", 72, 30, [](cairo_t* cr, double w, double h) { fillRound(cr, 0, 0, w, h, 4, hex("#ff9500")); });
    add("kq_register_btn.png", 260, 30, [](cairo_t* cr, double w, double h) { fillRound(cr, 0, 0, w, h, 4, kBrand); });
    add("kq_register_read.png", 14, 14, [](cairo_t* cr, double w, double h) {
        // The half-point inset keeps the box's antialiased edge inside the canvas, and the white
        // tick is stroked over it.
        fillRound(cr, 0.5, 0.5, w - 1, h - 1, 2, kBrand);
        cairo_move_to(cr, w * 0.22, h * 0.52);
        cairo_line_to(cr, w * 0.42, h * 0.72);
        cairo_line_to(cr, w * 0.78, h * 0.3);
        color(cr, kWhite);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    });
    add("注册3_09.png", 20, 20, [](cairo_t* cr, double w, double) { glyphPerson(cr, 0, 0, w, kGrey, 1.5); });
    add("kq_profile_bg.png", 261, 31, [](cairo_t* cr, double w, double h) {
        fillRound(cr, 0, 0, w, h, 4, kWhite);
        strokeRound(cr, 0, 0, w, h, 4, hex("#dcdcdc"), 1);
    });
    add("kq_profile_btn.png", 261, 31, [](cairo_t* cr, double w, double h) { fillRound(cr, 0, 0, w, h, 4, kBrand); });
    // Both checkbox states are square, so only the width is read.
    add("kq_profile_checkbox0.png", 11, 11, [](cairo_t* cr, double w, double) { strokeRound(cr, 0, 0, w, w, 2, kGrey, 1); });
    add("kq_profile_checkbox1.png", 11, 11, [](cairo_t* cr, double w, double) {
        fillRound(cr, 0, 0, w, w, 2, kBrand);
        circle(cr, w / 2, w / 2, w * 0.2, kWhite);
    });
    add("kq_feedback_kq.png", 217, 43, [](cairo_t* cr, double w, double h) {
        text(cr, "Plumet 微店 · 用心服务每一位店主", 0, 0, w, h, 11, kGrey);
    });
    // Filled: the buttons on it keep the custom button's white title.
    add("kq_feedback_btn.png", 262, 30, [](cairo_t* cr, double w, double h) { fillRound(cr, 0, 0, w, h, 4, kBrand); });
    add("kq_profit_icon.png", 30, 30, [](cairo_t* cr, double w, double) {
        circle(cr, w / 2, w / 2, w / 2, kBrand);
        text(cr, "¥", 0, 0, w, w, 16, kWhite, true);
    });
    add("kq_profit_money.png", 17, 17, [](cairo_t* cr, double w, double) {
        circle(cr, w / 2, w / 2, w / 2, hex("#ff9500"));
        text(cr, "¥", 0, 0, w, w, 10, kWhite, true);
    });
    add("kq_profit_cash.png", 320, 44, [](cairo_t* cr, double w, double h) { fillRound(cr, 0, 0, w, h, 0, kBrand); });
    // The card's square uses the 13-point width and sits half a point above the top, so it centres
    // on the 12-point height. The card occupies only the middle 60% of the square vertically, so
    // nothing is cut off.
    add("kq_profit_cashBg.png", 13, 12, [](cairo_t* cr, double w, double h) { glyphCard(cr, 0, (h - w) / 2, w, kWhite, 1); });
    add("kq_profit_finish.png", 42, 16, [](cairo_t* cr, double w, double h) { textButton(cr, w, h, hex("#4cd964"), "已完成", kWhite, 9); });
    add("kq_profit_not.png", 42, 16, [](cairo_t* cr, double w, double h) { textButton(cr, w, h, kGrey, "未完成", kWhite, 9); });
    add("kq_profit_applied.png", 42, 16, [](cairo_t* cr, double w, double h) { textButton(cr, w, h, hex("#ff9500"), "已申请", kWhite, 9); });
    // The glyph square's side is the smaller dimension, 8 points, placed at the top-left.
    add("kq_xstj_cjdd.png", 8, 9, [](cairo_t* cr, double w, double h) { glyphOrders(cr, 0, 0, std::min(w, h), kBrand, 1); });
    add("kq_xstj_cjje.png", 11, 11, [](cairo_t* cr, double w, double h) { yen(cr, w, h, kBrand); });
    // The chart's square is the 9-point height, moved 1 point right on the 11-wide canvas.
    add("kq_xstj_rank.png", 11, 9, [](cairo_t* cr, double w, double h) { glyphChart(cr, 1, 0, h, kBrand, 1); });
    add("kq_xstj_top100.png", 126, 30, [](cairo_t* cr, double w, double h) {
        fillRound(cr, 0, 0, w, h, h / 2, kWhite);
        strokeRound(cr, 0, 0, w, h, h / 2, kLight, 1);
    });
    add("kq_order_arrow.png", 7, 3, [](cairo_t* cr, double w, double h) {
        // The base lies along the bottom edge and the apex at the top centre, the mirror of
        // triangleDown.
        color(cr, kBrand);
        cairo_move_to(cr, 0, h);
        cairo_line_to(cr, w / 2, 0);
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    add("kq_order_no.png", 223, 247, [](cairo_t* cr, double w, double h) {
        // Fixed coordinates: a disc of radius 80 centred 100 down, the clipboard in a 90-point
        // square centred on it, and the caption below.
        circle(cr, w / 2, 100, 80, hex("#f2f2f2"));
        glyphOrders(cr, w / 2 - 45, 55, 90, hex("#c7c7cc"), 4);
        text(cr, "暂时没有订单", 0, 196, w, 30, 16, kGrey);
    });
    add("客户_03.png", 130, 130, [](cairo_t* cr, double w, double) {
        circle(cr, w / 2, w / 2, w / 2 - 1, hex("#f2f2f2"));
        glyphPerson(cr, w * 0.2, w * 0.2, w * 0.6, hex("#c7c7cc"), 4);
    });
    // Each header picture is a brand disc filling the 22-point square, with a white glyph drawn by
    // g, which is given the width. g is copied into the lambda because the lambda runs after this
    // function returns.
    auto header = [&](const char* n, std::function<void(cairo_t*, double)> g) {
        add(n, 22, 22, [g](cairo_t* cr, double w, double) {
            circle(cr, w / 2, w / 2, w / 2, kBrand);
            g(cr, w);
        });
    };
    header("客户详情_07.png", [](cairo_t* cr, double w) { glyphPerson(cr, w * 0.2, w * 0.2, w * 0.6, kWhite, 1.4); });
    header("订单详情(3_03.png", [](cairo_t* cr, double w) { glyphPerson(cr, w * 0.2, w * 0.2, w * 0.6, kWhite, 1.4); });
    header("订单详情(3_06.png", [](cairo_t* cr, double w) { glyphBag(cr, w * 0.2, w * 0.18, w * 0.6, kWhite, 1.4); });
    header("订单详情(3_09.png", [](cairo_t* cr, double w) { glyphOrders(cr, w * 0.2, w * 0.2, w * 0.6, kWhite, 1.2); });
    add("设置_07.png", 9, 15, [](cairo_t* cr, double w, double h) {
        // Translating to the far corner and turning half a turn mirrors both axes, so the chevron
        // points right. Its square is the 15-point height, offset by -(15 - 9)/2 = -3 so that it
        // is centred across the 9-point width; the strokes stay well inside the canvas.
        cairo_save(cr);
        cairo_translate(cr, w, h);
        cairo_rotate(cr, M_PI);
        glyphChevronLeft(cr, -(h - w) / 2, 0, h, kLight);
        cairo_restore(cr);
    });
    add("选择商品_11.png", 30, 30, [](cairo_t* cr, double w, double) {
        // A filled disc with a white tick; the other picture in the pair is an empty ring.
        circle(cr, w / 2, w / 2, w * 0.36, kBrand);
        cairo_move_to(cr, w * 0.32, w * 0.5);
        cairo_line_to(cr, w * 0.45, w * 0.63);
        cairo_line_to(cr, w * 0.68, w * 0.38);
        color(cr, kWhite);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    });
    add("选择商品_13.png", 30, 30, [](cairo_t* cr, double w, double) { ring(cr, w / 2, w / 2, w * 0.34, kLight, 1.5); });
    add("kq_promotion_bg.png", 146, 202, [](cairo_t* cr, double w, double h) {
        fillRound(cr, 0, 0, w, h, 4, kWhite);
        strokeRound(cr, 0, 0, w, h, 4, kLight, 1);
    });
    add("促销1_03.png", 145, 139, [](cairo_t* cr, double w, double h) {
        color(cr, hex("#f2f2f2"));
        cairo_paint(cr);
        glyphBag(cr, w / 2 - 25, h / 2 - 30, 50, hex("#cfcfcf"), 3);
        text(cr, "促销", 0, h / 2 + 24, w, 18, 12, hex("#bdbdbd"), true);
    });
    // Fixed coordinates on a 568-point canvas: the mark centred at y 190, then the title, tagline
    // and two description lines.
    add("kq_about_bg.png", 320, 568, [](cairo_t* cr, double w, double) {
        color(cr, hex("#f9f9f9"));
        cairo_paint(cr);
        appMarkOn(cr, w / 2, 190, 84);
        text(cr, "Plumet", 0, 244, w, 40, 28, kBrand, true);
        text(cr, "微店 · 轻松开店", 0, 284, w, 24, 15, kInk);
        text(cr, "一部手机，开一家属于自己的微店", 0, 330, w, 20, 13, kGrey);
        text(cr, "精选货源 · 一键分享 · 收益看得见", 0, 354, w, 20, 13, kGrey);
        // Above the version label, which the about screen lays 57 points above the bottom of either screen.
        text(cr, "Copyright © Plumet. All rights reserved.", 0, 392, w, 18, 10, kGrey);
    });
    add("kq_help_bg.jpg", 320, 1779, [](cairo_t* cr, double w, double h) {
        // The page is painted white first because a new image surface starts transparent, and the
        // JPEG writer ignores alpha.
        color(cr, kWhite);
        cairo_paint(cr);
        fillRound(cr, 0, 0, w, 70, 0, kBrand);
        text(cr, "帮助中心", 0, 14, w, 42, 22, kWhite, true);
        // Ten question-and-answer pairs, and the loop below draws one row for each.
        static const char* items[][2] = {
            {"如何开店？", "下载 Plumet，用手机号注册并设置密码，填写店铺名称即可拥有自己的微店。"},
            {"如何添加商品？", "在“商品推荐”中点击“添加”，或在“我的店铺”中从商品库挑选商品加入店铺。"},
            {"如何分享店铺？", "在“我的店铺”点击分享，可发送到微信好友、朋友圈、QQ、微博或短信。"},
            {"什么是返利？", "买家通过你的店铺下单并完成支付后，你将获得该订单的销售返利。"},
            {"如何查看订单？", "在“我”页面进入“订单管理”，可按状态查看订单并提醒买家付款。"},
            {"如何提现？", "绑定银行卡后，在“我的返利”中点击“一键提现”，返利将转入你的银行卡。"},
            {"什么是商品组合？", "将两到五件店铺商品组成一个组合，一次分享给买家。"},
            {"如何修改店铺信息？", "点击店铺头像进入编辑页，可修改店铺名称、头像和微信号。"},
            {"忘记密码怎么办？", "在登录页点击“忘记密码”，通过短信验证码重新设置密码。"},
            {"如何联系我们？", "在“我要反馈”页面拨打客服热线，工作时间随时为你解答。"},
        };
        double y = 96;
        // Rows are spaced evenly over the height less 140: (1779 - 140) / 10 = 163.9, so rows
        // start at 96, 259.9, 423.8 and so on. Each divider sits 12 points above the next row's
        // start.
        double step = (h - 140) / 10;
        int i = 0;
        for (const auto& item : items) {
            circle(cr, 28, y + 14, 11, kBrand);
            // The counter is pre-incremented, so the numbers run from 1 to 10. The 22-point box at
            // x 17 centres each number on the disc at x 28.
            text(cr, std::to_string(++i), 17, y + 3, 22, 22, 12, kWhite, true);
            textAt(cr, item[0], 46, y + 3, 16, kInk, true);
            // Answers need wrapping, which text and textAt don't do, so a separate layout is built
            // with a width of w - 66 = 254 points; character wrapping lets a line break between
            // any two characters.
            PangoLayout* layout = pango_cairo_create_layout(cr);
            PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Micro Hei");
            pango_font_description_set_absolute_size(font, 13 * PANGO_SCALE);
            pango_layout_set_font_description(layout, font);
            // The layout width is set in pango units, so it is multiplied by PANGO_SCALE.
            pango_layout_set_width(layout, static_cast<int>((w - 66) * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
            pango_layout_set_text(layout, item[1], -1);
            color(cr, kGrey);
            cairo_move_to(cr, 46, y + 34);
            pango_cairo_show_layout(cr, layout);
            pango_font_description_free(font);
            g_object_unref(layout);
            line(cr, 16, y + step - 12, w - 16, y + step - 12, hex("#eeeeee"), 1);
            y += step;
        }
    });
    return p;
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The length check comes first, so the unsigned subtraction can't wrap when s is shorter than
    // tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "name", "name.png" and "name.jpg" are looked up as "name@2x.png" / "name@2x.jpg" first.
std::string fileNameFor(const std::string& name) {
    if (endsWith(name, ".jpg")) return name.substr(0, name.size() - 4) + "@2x.jpg";
    if (endsWith(name, ".png")) return name.substr(0, name.size() - 4) + "@2x.png";
    return name + "@2x.png";
}

bool writeJPEG(cairo_surface_t* surface, const std::filesystem::path& path) {
    // Compresses at quality 90 with 4:2:0 chroma subsampling into a buffer the library allocates.
    // The surface stride is passed as the row pitch because cairo rows may be padded beyond four
    // bytes per pixel.
    tjhandle tj = tjInitCompress();
    if (!tj) return false;
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Cairo's ARGB32 is B, G, R, A in memory on little-endian machines; the pictures are opaque.
    int rc = tjCompress2(tj, cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                         cairo_image_surface_get_stride(surface), cairo_image_surface_get_height(surface), TJPF_BGRX,
                         &jpeg, &size, TJSAMP_420, 90, 0);
    bool ok = rc == 0;
    if (ok) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ok = f && std::fwrite(jpeg, 1, size, f) == size;
        // fclose is checked as well, since buffered bytes may only reach the file at close. The
        // file is closed even after a short write, and any failed step makes the result false.
        if (f) ok = std::fclose(f) == 0 && ok;
    }
    // The buffer and the compressor handle are released on every path once the handle exists.
    tjFree(jpeg);
    tjDestroy(tj);
    return ok;
}

bool render(const Picture& pic, const std::filesystem::path& dir) {
    // Point sizes are doubled and rounded to whole pixels, so 13.3 points becomes 26.6 and then 27
    // pixels.
    int pw = static_cast<int>(std::lround(pic.width * kScale));
    int ph = static_cast<int>(std::lround(pic.height * kScale));
    // The surface starts fully transparent, so PNG pictures stay transparent wherever nothing is
    // drawn.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    // Once the context is scaled, paint works in points using the unrounded size. A fractional
    // size can therefore leave a strip under one pixel wide unpainted at an edge.
    cairo_scale(cr, kScale, kScale);
    pic.paint(cr, pic.width, pic.height);
    // The context is destroyed and the surface flushed before the pixels are read, so all drawing
    // has reached the memory the encoders read.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto path = dir / fileNameFor(pic.name);
    bool ok = endsWith(pic.name, ".jpg") ? writeJPEG(surface, path)
                                         : cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    // A failure is reported and returned, not treated as fatal, so main goes on with the remaining
    // pictures.
    if (!ok) std::fprintf(stderr, "plumet-make-pictures: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status is 2 for wrong usage, 1 if the directory or any picture fails, and 0 when every
    // picture was written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    std::filesystem::path dir(argv[1]);
    std::error_code ec;
    // Creates the folder and any missing parents; a folder that already exists is not an error.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "plumet-make-pictures: cannot create %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    int failures = 0;
    // Every picture is attempted even after a failure, and the count only decides the exit status.
    for (const auto& pic : pictures()) failures += render(pic, dir) ? 0 : 1;
    return failures == 0 ? 0 : 1;
}
