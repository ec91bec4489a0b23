// Planar curves: SPIRAL, GRID, DOTTEDELLIPSE, WAVE, ELLIPSE.
#pragma once

#include "deflang/interpreter.h"

void draw_spiral(const ElementArgs& a);
void draw_grid(const ElementArgs& a);
void draw_dotted_ellipse(const ElementArgs& a);
void draw_wave(const ElementArgs& a);
void draw_ellipse(const ElementArgs& a);
