// Solids of revolution: COLUMN, ASTERISK, SPHERE, GRIDSPHERE, DONUT.
#pragma once

#include "deflang/interpreter.h"

void draw_column(const ElementArgs& a);
void draw_asterisk(const ElementArgs& a);
void draw_sphere(const ElementArgs& a);
void draw_grid_sphere(const ElementArgs& a);
void draw_donut(const ElementArgs& a);
