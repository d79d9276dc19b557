/*
 * Creates, moves and draws short-lived sparkles along rectangle edges. The manager copies its
 * texture pointer into each area, and spawn hands it on to the glints. An update runs from the
 * manager through the areas to the glints, removing finished glints and then emptied areas;
 * drawing takes the same path. All randomness comes from the one crtRand sequence, so the order
 * and number of calls shape the result.
 */
#include "gfx/Glitter.h"

#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/Logger.h"
#include "core/SearchPath.h"
#include "gfx/D3D.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"
#include "platform/base/CRuntime.h"

#include <cmath>
#include <limits>

namespace {

bool even() {
    return platform::crtRand() % 2 == 0;
}

} // namespace

double randomBetween(double low, double high) {
    return low + double(platform::crtRand()) * (high - low) / 32767.0;
}

// ---- Glint ------------------------------------------------------------------------------------

Glint::Glint(Textur* tex, float gx, float gy) : engine(existingHub()), texture(tex) {
    const auto s = float(randomBetween(0.0, 0.5));
    scaleX = s;
    scaleY = s;
    rotationSpeed = double(platform::crtRand()) * 4.0 / 32767.0 - 2.0;
    frameSpeed = double(platform::crtRand()) / 32767.0 + 0.5;
    // x and y hold the frame's top left corner, so half the scaled width comes off: gx = 100 at
    // scale 0.5 gives x = 80.
    x = float(double(gx) - double(s) * 40.0);
    y = float(double(gy) - double(s) * 37.0);
    switch (platform::crtRand() % 3) {
    case 0:
        color = 0xFFFFFFFFu;
        break;
    case 1:
        color = 0xFFFFFF00u;
        break;
    default:
        color = 0xFF00FF00u;
        break;
    }
}

void Glint::update() {
    const double dt = hubFrameTime(engine);
    // At frameSpeed 1 the 8 frames last 0.8 seconds, at 0.5 they last 1.6.
    frame += dt * 10.0 * frameSpeed;
    angle += dt * rotationSpeed;
    x = float(double(x) + dt * double(velocityX));
    y = float(double(y) + dt * double(velocityY));
    velocityY = float(double(velocityY) + dt * 40.0);
    // The frame number picks an 80 pixel wide column of the texture: frame 3.7 gives n = 3 and the
    // columns 240 to 320. The remainder keeps n within 0 to 7 even in the update that carries
    // frame past 8.
    const int n = int(std::fmod(std::trunc(frame), 8.0));
    source = {80 * n, 0, 80 * n + 80, 75};
    if (frame > 8.0)
        finished = true;
}

void Glint::draw() const {
    Sprite* sprite = D3D::existingSprite();
    if (!texture || !sprite)
        return;
    const platform::Vec2 scale{scaleX, scaleY};
    const platform::Vec2 centre{float(double(scaleX) * 40.0), float(double(scaleY) * 37.5)};
    const platform::Vec2 position{x, y};
    sprite->draw(texture, &source, &scale, &centre, angle, &position, color);
}

void Glint::placeOnBorder(float offsetX, float offsetY, int left, int top, int right, int bottom, float fx,
                          float fy, bool above) {
    const double w = double(right) - double(left), h = double(bottom) - double(top);
    double px = 0.0, py = 0.0;
    // This toss picks horizontal or vertical edges with equal chance whatever their lengths,
    // unlike GlitterArea::spawn, which weighs them.
    if (even()) {
        px = randomBetween(0.0, w * fx) - double(scaleX) * 40.0;
        py = even() ? 0.0 : h * fy - double(scaleY) * 40.0;
    } else {
        px = even() ? 0.0 : w * fx - double(scaleX) * 40.0;
        py = randomBetween(0.0, h * fy) - double(scaleY) * 40.0;
    }
    px += offsetX;
    py += offsetY;
    if (above)
        py -= h * fy;
    x = float(px);
    y = float(py);
}

// ---- GlitterArea ------------------------------------------------------------------------------

void GlitterArea::spawn() {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // A rectangle without height makes the ratio infinite (or undefined for no width either):
    // every glint then goes to the horizontal (or vertical) edges.
    double ratio = 0.0;
    if (h != 0)
        ratio = double(w) / double(h);
    else if (w != 0)
        ratio = w > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    else
        ratio = std::numeric_limits<double>::quiet_NaN();
    // v lies between 0 and p, and values above 1 choose a horizontal edge, so longer edges get
    // more glints: w = 300 and h = 100 give p = 4, sending about three glints in four to the top
    // or bottom.
    const double p = ratio + 1.0;
    while (glints.size() < count) {
        const double v = randomBetween(0.0, p);
        double gx = 0.0, gy = 0.0;
        if (v > 1.0) {
            gx = randomBetween(0.0, double(w) * scaleX);
            gy = even() ? 0.0 : double(h) * scaleY;
        } else {
            gx = even() ? 0.0 : double(w) * scaleX;
            gy = randomBetween(0.0, double(h) * scaleY);
        }
        gx += offsetX;
        gy += offsetY;
        auto g = std::make_unique<Glint>(texture, float(gx), float(gy));
        // a is drawn first yet sets the vertical speed, so swapping the two draws would change the
        // glitter. That speed runs from -40 to 40, or from -140 to -60 when rising, negative being
        // up.
        const double a = randomBetween(0.0, 80.0);
        const double b = randomBetween(0.0, 80.0);
        g->velocityX = float(b - 40.0);
        g->velocityY = float(a - 40.0 - (rising ? 100.0 : 0.0));
        glints.push_back(std::move(g));
    }
}

void GlitterArea::update() {
    for (std::size_t i = 0; i < glints.size();) {
        glints[i]->update();
        if (glints[i]->isFinished())
            glints.erase(glints.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    // Refilling after the removal replaces finished glints in the same update; the new ones first
    // move in the next.
    if (mode == kContinuous)
        spawn();
}

void GlitterArea::draw() const {
    for (const auto& g : glints)
        g->draw();
}

// ---- Glittermanager ---------------------------------------------------------------------------

Glittermanager::Glittermanager() : engine(existingHub()) {
    if (D3D::exists())
        if (TexturenManager* cache = D3D::getInstance()->getTexturenManager()) {
            GobArchive* archive = resourceArchive();
            const std::string name = "Glanzpunkt.png";
            const SearchPath paths("Misc\\");
            const TexturRequest request(&name, &paths, nullptr, archive);
            texture = cache->getTextur(&request, true);
        }
    if (!texture || !texture->getTexture())
        logLine(9, 2, "Glittermanager::Glittermanager   KEINE GLANZPUNKT TEXTUR!");
}

Glittermanager::~Glittermanager() {
    areas.clear();
}

GlitterArea Glittermanager::newArea(platform::Rect rect, float offsetX, float offsetY, std::uint32_t count,
                                    int mode) const {
    GlitterArea area;
    area.rect = rect;
    area.offsetX = offsetX;
    area.offsetY = offsetY;
    area.texture = texture;
    area.count = count;
    area.mode = mode;
    return area;
}

void Glittermanager::keep(GlitterArea area) {
    if (area.mode == GlitterArea::kBurst)
        area.spawn();
    areas.push_back(std::move(area));
}

void Glittermanager::addGlitter(float offsetX, float offsetY, platform::Rect rect, std::uint32_t count,
                                int mode, float scaleX, float scaleY) {
    GlitterArea area = newArea(rect, offsetX, offsetY, count, mode);
    // The scales must be set before keep, because a burst area places its glints there and is not
    // refilled.
    area.scaleX = scaleX;
    area.scaleY = scaleY;
    keep(std::move(area));
}

void Glittermanager::addGlitterAt(float x, float y, std::uint32_t count, int mode, std::int32_t /*flag*/) {
    // spawn takes only width and height from the rectangle and the position from the offset, so x
    // counts once: x = 12.7 gives the edges 12 and 13, a width of 1.
    GlitterArea area = newArea(
        {std::int32_t(x), std::int32_t(y), std::int32_t(x + 1.f), std::int32_t(y + 1.f)}, x, y, count, mode);
    area.rising = true;
    keep(std::move(area));
}

void Glittermanager::addContinuousGlitter(float offsetX, float offsetY, platform::Rect rect) {
    keep(newArea(rect, offsetX, offsetY, 100, GlitterArea::kContinuous));
}

void Glittermanager::update() {
    for (std::size_t i = 0; i < areas.size();) {
        // Updating comes before the empty test because a new continuous area holds no glints until
        // its first update fills it. With a count above 0 it therefore stays, while a burst area
        // goes once its last glint has finished.
        areas[i].update();
        if (areas[i].isEmpty())
            areas.erase(areas.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

void Glittermanager::draw() const {
    for (const GlitterArea& a : areas)
        a.draw();
}
