#pragma once
#include <QRect>

// A size given in twips as pixels: 15 twips a pixel.
constexpr int Px(int twips) { return twips / 15; }
// A size in pixels as twips.
constexpr int TwipsOf(int pixels) { return pixels * 15; }
// A rectangle given in twips as pixels.
inline QRect PxRect(const QRect& twips) { return {Px(twips.x()), Px(twips.y()), Px(twips.width()), Px(twips.height())}; }
