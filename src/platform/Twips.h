#pragma once

// A size given in twips as pixels: 15 twips a pixel.
constexpr int Px(int twips) { return twips / 15; }
